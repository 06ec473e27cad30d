// Builds a delta stream from a folder of files and a small description of
// copies, attributes and times.
#ifndef TOOLS_CABPACK_TREE_SOURCE_H_
#define TOOLS_CABPACK_TREE_SOURCE_H_

#include <string>
#include <vector>

#include "tools/cabpack/delta_writer.h"

namespace cabpack {

// Every regular file below `tree`, in sorted path order, becomes a stored
// file with its attributes (read-only from its mode) and write time;
// `descPath` (may be empty) adds copies, model-coded files and overrides. Throws
// std::runtime_error with the line for a bad description.
Bytes DeltaFromTree(const std::string& tree, const std::string& descPath,
                    const DeltaOptions& options);

}  // namespace cabpack

#endif  // TOOLS_CABPACK_TREE_SOURCE_H_
