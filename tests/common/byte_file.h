// Whole files as bytes: the one way the tests read and write a file they
// make or check (saves, damaged assets, pictures).
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The file's bytes; nothing when it cannot be opened (missing, a folder's
// unreadable entry).
inline std::optional<Bytes> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as the whole file, making its folders; throws when it cannot,
// so a test never goes on over a file it did not make.
inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::system_error(EIO, std::generic_category(), "writing " + path.string());
}
