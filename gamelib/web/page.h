// The few functions the page's script (luminosk.js) gives the web backend.
// present and messages may suspend the game (Asyncify) until the page's
// next frame; every other call returns at once.
#pragma once

#include <cstdint>

namespace gamelib::web {

// What the game's input reads give for one frame, written by the page at
// each message handling: a click already let go is reported where it went
// down, and a key or button that went down since the last handling is held.
struct FrameInput {
  std::int32_t mouseX = 0;
  std::int32_t mouseY = 0;
  std::int32_t buttons = 0;
  std::uint8_t keys[256] = {};  // by set-1 scan code: 1 held
};

}  // namespace gamelib::web

#define LUMINOSK_PAGE_IMPORT(name) __attribute__((import_module("luminosk"), import_name(#name)))

extern "C" {
// 0, or -1 when another tab runs the game.
LUMINOSK_PAGE_IMPORT(start) int luminosk_page_start();
LUMINOSK_PAGE_IMPORT(end) void luminosk_page_end();
// Puts the frame (640 x 480 RGBA) on the canvas when `changed`, then waits
// for the frame's turn: at most 60 a second.
LUMINOSK_PAGE_IMPORT(present) int luminosk_page_present(const void* rgba, int changed);
// Fills the frame's input; waits while the page is hidden or unfocused.
LUMINOSK_PAGE_IMPORT(messages) int luminosk_page_messages(gamelib::web::FrameInput* input);
// The cooked assets (cooked.h), copied whole into `into`.
LUMINOSK_PAGE_IMPORT(cooked_size) int luminosk_page_cooked_size();
LUMINOSK_PAGE_IMPORT(cooked_read) void luminosk_page_cooked_read(void* into);
// `name` as the game gave it, `file` the site's path; a handle.
LUMINOSK_PAGE_IMPORT(load_sound)
int luminosk_page_load_sound(const char* name, int nameLength, const char* file, int fileLength, int buffers);
LUMINOSK_PAGE_IMPORT(play_sound) int luminosk_page_play_sound(int handle);
LUMINOSK_PAGE_IMPORT(play_music)
int luminosk_page_play_music(const char* name, int nameLength, const char* file, int fileLength, int loop);
}
