/*
 * Scans the built-in table linearly for an exact, case-sensitive path match.
 */
#include "embedded.hpp"

namespace tw {

const EmbeddedFile* findEmbedded(std::string_view path) {
  for (size_t i = 0; i < kEmbeddedCount; ++i)
    if (kEmbeddedFiles[i].path == path) return &kEmbeddedFiles[i];
  return nullptr;
}

}  // namespace tw
