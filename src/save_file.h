// The save file: the highest stage cleared, 4 bytes little-endian, in the
// working folder.
#pragma once

#include <cstdint>

inline constexpr char kSaveFileName[] = "Savedata.dat";

// The stored value; 0 when the file cannot be read or holds fewer than 4 bytes.
std::int32_t LoadBestStage();

// Replaces the save atomically. 0 when the value is safely on disk, otherwise
// the errno of the step that failed; the old save is then left untouched.
int SaveBestStage(std::int32_t value);
