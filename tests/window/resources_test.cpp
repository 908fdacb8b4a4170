// The resources built into the program: 102 is assets/icon.png, byte for
// byte, and a number we never embedded finds nothing.
#include "gamelib/window/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace gamelib::window {
namespace {

TEST(Resources, TheIconIsTheFileItWasBuiltFrom) {
  std::ifstream file(LUMINOSK_ASSETS "/icon.png", std::ios::binary);
  ASSERT_TRUE(file) << LUMINOSK_ASSETS "/icon.png";
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const Resource* icon = FindResource(102);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(icon->data, icon->data + icon->size), bytes);
}

TEST(Resources, UnknownNumbersFindNothing) {
  for (const int id : {-1, 0, 101, 103, 1000}) EXPECT_EQ(FindResource(id), nullptr) << id;
}

}  // namespace
}  // namespace gamelib::window
