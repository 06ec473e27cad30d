// The engine's side of an extension call, as the Wine tests of extension DLLs need
// it: a variable table with names in percent signs and one value slot each,
// and the DllCallParams record that points at it.
#ifndef ENGINE_CONTRACT_TESTING_ENGINE_VARIABLES_H_
#define ENGINE_CONTRACT_TESTING_ENGINE_VARIABLES_H_

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/contract/dll_call_params.h"
#include "engine/contract/variable_geometry.h"

namespace contract_testing {

class EngineVariables {
 public:
  explicit EngineVariables(const char* parameterString = nullptr)
      : names_(contract::kVariableSlots * contract::kNameSlotSize, 0),
        values_(contract::kVariableSlots * contract::kValueSlotSize, 0) {
    params_ = {};
    params_.structSize = contract::kDllCallParamsSize;
    params_.maxVariables = contract::kVariableSlots;
    params_.nameSlotSize = contract::kNameSlotSize;
    params_.valueSlotSize = contract::kValueSlotSize;
    params_.variableNames = names_.data();
    params_.variableValues = values_.data();
    params_.logFile = reinterpret_cast<void*>(-1);
    params_.parameterString = parameterString;
  }
  // Appends a variable; values of one slot are all the tests need.
  void Set(const std::string& name, const std::string& value) {
    const uint32_t i = params_.variableCount++;
    const std::string key = "%" + name + "%";
    memcpy(&names_[i * contract::kNameSlotSize], key.c_str(), key.size() + 1);
    memcpy(&values_[i * contract::kValueSlotSize], value.c_str(), value.size() + 1);
  }
  // The value of the first slot named so, or "(none)".
  std::string Get(const std::string& name) const {
    const std::string key = "%" + name + "%";
    for (uint32_t i = 0; i < params_.variableCount; ++i)
      if (key == &names_[i * contract::kNameSlotSize]) return &values_[i * contract::kValueSlotSize];
    return "(none)";
  }
  contract::DllCallParams* params() { return &params_; }

 private:
  std::vector<char> names_, values_;
  contract::DllCallParams params_;
};

}  // namespace contract_testing

#endif  // ENGINE_CONTRACT_TESTING_ENGINE_VARIABLES_H_
