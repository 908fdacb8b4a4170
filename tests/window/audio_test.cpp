// Sound on SDL2_mixer through the dummy driver (no sound card needed): three
// playback buffers per sound, the oldest restarted by a fourth play, error
// handles that play nothing, and the fall-back when no device opens.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gamelib/common/common.h"
#include "gamelib/gamelib.h"
#include "gamelib/window/audio.h"
#include "../common/temp_folder.h"

namespace gamelib::window {
namespace {

namespace fs = std::filesystem;

class AudioTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::create_directories(root_ / "Sounds");
    // Two real MP3 effects of the game, under names of our own.
    int copied = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(LUMINOSK_ASSETS) / "Sounds")) {
      if (entry.path().extension() != ".mp3" || fs::file_size(entry.path()) > 100'000 || copied == 2) continue;
      fs::copy_file(entry.path(), root_ / "Sounds" / (copied == 0 ? "a.mp3" : "b.mp3"));
      ++copied;
    }
    std::ofstream(root_ / "Sounds" / "broken.mp3") << "not a sound at all, only some text";
    common::SetAssetRoot(root_.string());
    haveSounds_ = copied == 2;
  }
  void TearDown() override {
    CloseAudio();
    common::SetAssetRoot("");
    unsetenv("SDL_AUDIODRIVER");
  }

  TempFolder folder_{"audio_test"};
  const fs::path root_ = folder_.Path();
  bool haveSounds_ = false;
};

TEST_F(AudioTest, AFourthPlayRestartsTheOldestOfThree) {
  if (!haveSounds_) GTEST_SKIP() << "no two short MP3 files in assets/Sounds";
  OpenAudio();
  const int a = LoadSound("sounds\\a.mp3", 3);
  const int b = LoadSound("SOUNDS\\b.mp3", 3);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(Mix_GroupCount(a), 3);  // its own three channels
  EXPECT_EQ(Mix_GroupNewer(a), -1);  // none of them sounding yet
  ASSERT_EQ(PlaySound(b), 0);
  int first = -1;
  for (int play = 1; play <= 4; ++play) {
    ASSERT_EQ(PlaySound(a), 0) << "play " << play;
    if (play == 1) first = Mix_GroupNewer(a);
    SDL_Delay(3);  // start times a few milliseconds apart, so "oldest" is clear
  }
  // Three buffers, all busy, and the fourth play took the first one's channel.
  EXPECT_EQ(Mix_GroupAvailable(a), -1);
  EXPECT_EQ(Mix_GroupNewer(a), first);
  // The other sound was not cut off by them.
  EXPECT_NE(Mix_GroupNewer(b), -1);
}

TEST_F(AudioTest, WhatCannotLoadGivesTheErrorHandle) {
  OpenAudio();
  EXPECT_EQ(LoadSound("Sounds\\missing.mp3", 3), kError);
  EXPECT_EQ(LoadSound("Sounds\\broken.mp3", 3), kError);
  EXPECT_EQ(LoadSound(nullptr, 3), kError);
  EXPECT_EQ(PlaySound(kError), kError);
  EXPECT_EQ(PlaySound(1000), kError);
  EXPECT_EQ(PlayMusic("Sounds\\missing.mp3", true), kError);
  EXPECT_EQ(PlayMusic("Sounds\\broken.mp3", true), kError);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(AudioTest, MusicPlaysOnInTheBackground) {
  if (!haveSounds_) GTEST_SKIP() << "no two short MP3 files in assets/Sounds";
  OpenAudio();
  ASSERT_EQ(PlayMusic("sounds\\a.mp3", true), 0);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  // A second tune replaces the first.
  ASSERT_EQ(PlayMusic("Sounds\\b.mp3", true), 0);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  CloseAudio();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(AudioTest, NoDeviceFallsBackToTheDummyDriver) {
  if (!haveSounds_) GTEST_SKIP() << "no two short MP3 files in assets/Sounds";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  OpenAudio();
  ASSERT_NE(SDL_GetCurrentAudioDriver(), nullptr);
  EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
  const int a = LoadSound("Sounds\\a.mp3", 3);
  ASSERT_GE(a, 0);
  EXPECT_EQ(PlaySound(a), 0);
  EXPECT_NE(Mix_GroupNewer(a), -1);
}

TEST_F(AudioTest, WithoutAnyDeviceSoundsLoadAndPlayNothing) {
  if (!haveSounds_) GTEST_SKIP() << "no two short MP3 files in assets/Sounds";
  // Audio never opened: what the game meets when even the dummy driver fails.
  const int a = LoadSound("Sounds\\a.mp3", 3);
  EXPECT_GE(a, 0);
  EXPECT_EQ(PlaySound(a), 0);
  EXPECT_EQ(LoadSound("Sounds\\missing.mp3", 3), kError);
  EXPECT_EQ(PlayMusic("Sounds\\b.mp3", true), 0);
  EXPECT_EQ(PlayMusic("Sounds\\missing.mp3", true), kError);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
}  // namespace gamelib::window
