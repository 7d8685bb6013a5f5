// A well-formedness check of JSON text (RFC 8259, UTF-8) that builds nothing: the host checks
// every save of the books, up to 200 MiB, and stores the bytes unchanged, so this only has to say
// yes or no, fast and without recursion (any nesting depth is safe).
#pragma once

#include <string_view>

namespace tw {

// Whether text is exactly one JSON value, with optional white space around it.
bool wellFormedJson(std::string_view text);

}  // namespace tw
