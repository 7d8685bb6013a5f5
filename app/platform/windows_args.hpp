// Building a Windows command line from separate arguments. Kept apart from platform_windows.cpp,
// and free of Windows headers, so that its rules are tested on every build machine.
#pragma once

#include <string>

namespace tw::platform {

// arg as one command-line argument that the C runtime's parser (CommandLineToArgvW rules) reads
// back unchanged: quoted only when it is empty or holds blanks or quotes; inside quotes, embedded
// quotes are escaped and backslashes are doubled only where they precede a quote.
inline std::wstring quoteArg(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace tw::platform
