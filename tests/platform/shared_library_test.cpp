// Shared libraries opened by name at run time: a missing one says why, a
// present one gives its functions.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

TEST(SharedLibrary, MissingOneSaysWhyAndPresentOneGivesItsFunctions) {
  std::string why;
  EXPECT_EQ(kaltex::OpenSharedLibrary("libkaltex-no-such-library.so.9", why), nullptr);
  EXPECT_NE(why.find("libkaltex-no-such-library.so.9"), std::string::npos) << why;
  why.clear();
  void* c = kaltex::OpenSharedLibrary("libc.so.6", why);
  ASSERT_NE(c, nullptr) << why;
  EXPECT_NE(kaltex::SharedLibrarySymbol(c, "strlen"), nullptr);
  EXPECT_EQ(kaltex::SharedLibrarySymbol(c, "kaltex_no_such_function"), nullptr);
}

}  // namespace
