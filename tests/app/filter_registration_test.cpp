// The media filter's entry that the converter switches off while it exists.
// (The registry's result codes and the media layer's cannot meet in one file,
// so the converter is made by the fixture.)
#include <gtest/gtest.h>

#include "platform/sys/registry.h"
#include "tests/app/converter_life.h"

namespace {

TEST(Converter, SwitchesTheFilterEntryOffWhileItExists) {
  const std::string key =
      "\\CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}";
  const std::string filterClass = "{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}";
  std::string value;
  apptest::WhileAConverterExists([] {});  // no entry: none is made
  EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, key));

  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, key, "CLSID", filterClass), ERROR_SUCCESS);
  apptest::WhileAConverterExists([&] {
    ASSERT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, key, "CLSID", value), ERROR_SUCCESS);
    EXPECT_EQ(value, " ");
  });
  ASSERT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, key, "CLSID", value), ERROR_SUCCESS);
  EXPECT_EQ(value, filterClass);
}

}  // namespace
