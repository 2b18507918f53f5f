#include "platform/sys/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/platform/fresh_config_home.h"

namespace fs = std::filesystem;

TEST(Registry, ValuesPersistAndKeysIgnoreCase) {
  fs::path home = FreshConfigHome("registry-values");
  const char* key = "\\CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}";
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, key, "CLSID", " "), ERROR_SUCCESS);
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, key, "", "odd \"value\" \\ with\nbreak"),
            ERROR_SUCCESS);
  std::string value;
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, key, "CLSID", value), ERROR_SUCCESS);
  EXPECT_EQ(value, " ");
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, "clsid\\{083863f1-70de-11D0-bd40-00a0c911ce86}\\INSTANCE\\{0f40e1e5-4f79-4988-b1a9-cc98794e6b55}", "",
                                value), ERROR_SUCCESS);
  EXPECT_EQ(value, "odd \"value\" \\ with\nbreak");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "CLSID"));
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, key, "CLSID", "{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}"),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, key, "CLSID", value), ERROR_SUCCESS);
  EXPECT_EQ(value, "{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}");
  // The file names the keys as they were first written.
  std::ifstream file(home / "vantor-plyvex" / "registry.reg");
  std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(contents.find("[HKEY_CLASSES_ROOT\\CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}]"), std::string::npos)
      << contents;
}

TEST(Registry, MissingKeysAndValuesFail) {
  FreshConfigHome("registry-missing");
  std::string value = "kept";
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, ".htm", "", value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadRegDefaultValue(HKEY_CLASSES_ROOT, ".htm", value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(value, "kept");
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, "htmlfile\\shell", "other", "x"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, "htmlfile\\shell", "", value), ERROR_FILE_NOT_FOUND);
  // A key without a default value opens and reads as empty.
  EXPECT_EQ(ReadRegDefaultValue(HKEY_CLASSES_ROOT, "htmlfile", value), ERROR_SUCCESS);
  EXPECT_EQ(value, "");
}

TEST(Registry, AnUnwritableFileKeepsTheOldContents) {
  fs::path home = FreshConfigHome("registry-unwritable");
  ASSERT_EQ(RegSetStringValue(HKEY_CURRENT_USER, "Software\\Vantor", "a", "1"), ERROR_SUCCESS);
  // A folder where the temporary file would go makes the write fail.
  fs::create_directories(home / "vantor-plyvex" / "registry.reg.new");
  EXPECT_EQ(RegSetStringValue(HKEY_CURRENT_USER, "Software\\Vantor", "a", "2"), ERROR_WRITE_FAULT);
  std::string value;
  EXPECT_EQ(RegQueryStringValue(HKEY_CURRENT_USER, "Software\\Vantor", "a", value), ERROR_SUCCESS);
  EXPECT_EQ(value, "1");
}
