#!/usr/bin/env python3
"""Writes the five module-signature resources of a module.

Nothing in the setup reads them; an outside verifier of the client's modules
would. The release signing step replaces them. What the build puts there is
harmless placeholder data of the right kind and size:

  ca.bin, signer.bin  a DER certificate structure (X.509 v3 shape) with an
                      RSA public key field and signature field filled from a
                      hash of a fixed label; no private key exists for them.
                      462 and 459 bytes, zero-padded to 500; the same in every
                      module.
  sig.bin, sig2.bin   128 bytes from a hash of the module name; differ per
                      module.
  depend.bin          1024 zero bytes.

usage: make_signature_resources.py MODULE_NAME OUT_DIR
"""
import hashlib
import os
import sys


def stream(label, n):
    out = b""
    i = 0
    while len(out) < n:
        out += hashlib.sha256(("%s/%d" % (label, i)).encode()).digest()
        i += 1
    return out[:n]


def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    elif n < 0x100:
        head = bytes([0x81, n])
    else:
        head = bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + head + body


def seq(*parts):
    return tlv(0x30, b"".join(parts))


def name(cn):
    cn_oid = bytes.fromhex("0603550403")
    org_oid = bytes.fromhex("060355040a")
    return seq(tlv(0x31, seq(org_oid, tlv(0x13, b"Placeholder"))),
               tlv(0x31, seq(cn_oid, tlv(0x13, cn.encode()))))


SHA1_RSA = seq(bytes.fromhex("06092a864886f70d010105"), b"\x05\x00")
RSA = seq(bytes.fromhex("06092a864886f70d010101"), b"\x05\x00")


def certificate(label, issuer, subject, size):
    """A certificate-shaped DER structure of exactly `size` bytes."""
    for pad in range(0, 120):
        modulus = b"\x00\xc1" + stream(label + "/n", 126)
        key = seq(tlv(0x02, modulus), tlv(0x02, b"\x01\x00\x01"))
        spki = seq(RSA, tlv(0x03, b"\x00" + key))
        validity = seq(tlv(0x17, b"000101000000Z"), tlv(0x17, b"491231235959Z"))
        tbs = seq(tlv(0xA0, tlv(0x02, b"\x02")), tlv(0x02, b"\x01" + stream(label + "/s", 7)),
                  SHA1_RSA, name(issuer), validity, name(subject + "x" * pad), spki)
        cert = seq(tbs, SHA1_RSA, tlv(0x03, b"\x00" + stream(label + "/sig", 64)))
        if len(cert) == size:
            return cert
    raise SystemExit("no placeholder of %d bytes for %s" % (size, label))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    module, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    ca = certificate("ca", "Placeholder CA", "Placeholder CA", 462)
    signer = certificate("signer", "Placeholder CA", "Placeholder Signer", 459)
    files = {
        "ca.bin": ca.ljust(500, b"\x00"),
        "signer.bin": signer.ljust(500, b"\x00"),
        "sig.bin": stream(module + "/sig", 128),
        "sig2.bin": stream(module + "/sig2", 128),
        "depend.bin": bytes(1024),
    }
    for fname, data in files.items():
        with open(os.path.join(out, fname), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
