#include "../platform/windows_args.hpp"

#include <gtest/gtest.h>

namespace tw::platform {
namespace {

struct QuoteCase {
  const wchar_t* arg;
  const wchar_t* quoted;
};

// Expected forms follow the documented rules of the Windows C runtime's argument parser; each
// reads back as exactly the original argument.
TEST(QuoteArg, WritesEachArgumentSoTheRuntimeReadsItBackUnchanged) {
  const QuoteCase cases[] = {
      {L"http://127.0.0.1:47822/", L"http://127.0.0.1:47822/"},  // URLs pass untouched
      {L"url.dll,FileProtocolHandler", L"url.dll,FileProtocolHandler"},
      {L"C:\\Books", L"C:\\Books"},               // backslashes alone mean nothing
      {L"C:\\My Books", L"\"C:\\My Books\""},      // a blank needs quotes
      {L"C:\\My Books\\", L"\"C:\\My Books\\\\\""},  // a trailing backslash must not eat the quote
      {L"D:\\", L"D:\\"},
      {L"", L"\"\""},                               // an empty argument still counts
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},               // backslash before a quote: 2n+1
      {L"a\\\\b c", L"\"a\\\\b c\""},               // backslashes not before a quote stay as they are
      {L"tab\there", L"\"tab\there\""},
      {L"Books & \"More\" %PATH%", L"\"Books & \\\"More\\\" %PATH%\""},  // no shell reads it
  };
  for (const auto& c : cases) EXPECT_EQ(quoteArg(c.arg), c.quoted) << "argument: " << c.arg;
}

}  // namespace
}  // namespace tw::platform
