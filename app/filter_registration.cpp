#include "app/filter_registration.h"

#include <string>

#include "platform/sys/registry.h"

namespace {

constexpr const char* kFilterClass = "{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}";
constexpr const char* kLegacyFilterCategory = "{083863F1-70DE-11d0-BD40-00A0C911CE86}";

}  // namespace

void SwitchMediaFilter(bool on) {
  const std::string key = std::string("\\CLSID\\") + kLegacyFilterCategory + "\\Instance\\" + kFilterClass;
  // Opening the key for writing fails when it does not exist; nothing is created.
  if (!RegKeyExists(HKEY_CLASSES_ROOT, key)) return;
  RegSetStringValue(HKEY_CLASSES_ROOT, key, "CLSID", on ? kFilterClass : " ");
}
