// Diagnostic sinks. The reporter shows nothing and writes no file: every
// failure only means that no report was sent. The texts name the step that
// failed, so a debugging build can route them somewhere.
#ifndef ZIBSRP_SRP_LOG_H_
#define ZIBSRP_SRP_LOG_H_

namespace zibsrp {

inline void SrpLog(const char* text) { (void)text; }
inline void SrpLogFormatted(const char* format, int code) {
  (void)format;
  (void)code;
}

}  // namespace zibsrp

#endif  // ZIBSRP_SRP_LOG_H_
