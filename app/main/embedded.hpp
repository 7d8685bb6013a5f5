// The page's files, built into the executable from the web build output (see embed.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace tw {

struct EmbeddedFile {
  std::string_view path;         // as requested: "/index.html", "/fonts/Inter-OFL.txt"
  std::string_view contentType;  // by extension
  std::string_view bytes;
};

// The file served at path, or nullptr when none was built in.
const EmbeddedFile* findEmbedded(std::string_view path);

// Defined by the generated embedded_files.cpp.
extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedCount;

}  // namespace tw
