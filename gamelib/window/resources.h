// Files embedded into the executable at build time (cmake/embed.cmake), looked
// up by resource number; the window icon is resource 102.
#pragma once

#include <cstddef>
#include <span>

namespace gamelib::window {

struct Resource {
  int id = 0;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

std::span<const Resource> EmbeddedResources();

// The resource with that number, or nullptr.
const Resource* FindResource(int id);

}  // namespace gamelib::window
