// The locales the tests run number formatting under. A system without them
// gets them made with localedef in a private folder (LOCPATH), so that no
// test depends on which locales the machine was given.
#pragma once

#include <string>

namespace testlocale {

// The locales whose decimal mark is a comma that the tests use.
inline constexpr const char* kCommaLocales[] = {"de_DE.UTF-8", "ru_RU.UTF-8"};

// Sets the C library's number formats (LC_NUMERIC) to the locale while it
// lives and back to "C" after. Available() is false, with the reason in
// Why(), when the locale can be neither found nor made.
class NumericLocale {
 public:
  explicit NumericLocale(const std::string& name);
  ~NumericLocale();
  NumericLocale(const NumericLocale&) = delete;
  NumericLocale& operator=(const NumericLocale&) = delete;

  bool Available() const { return available_; }
  const std::string& Why() const { return why_; }

 private:
  bool available_ = false;
  std::string why_;
};

}  // namespace testlocale
