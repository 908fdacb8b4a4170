// The game library: everything LUMINOSK needs of a window, pictures, text,
// sound and input, as plain free functions.
//
// Conventions: an operation returns 0 on success and -1 (kError) on failure;
// a loader returns a handle, or kError when the file cannot be loaded. The
// error handle is safe to use: drawing it draws nothing, playing it plays
// nothing. Two backends implement this header (the SDL window and the
// headless test backend); which one runs is decided at link time.
#pragma once

namespace gamelib {

inline constexpr int kError = -1;

// The drawing area, in pixels.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// Bits of ReadMouseButtons().
inline constexpr int kMouseLeft = 1 << 0;
inline constexpr int kMouseRight = 1 << 1;
inline constexpr int kMouseMiddle = 1 << 2;

// Keys by PC set-1 scan code. Extended keys carry 0x80 (keypad Enter is
// 0x9C, which is not Enter).
namespace key {
inline constexpr int kEscape = 0x01;
inline constexpr int k1 = 0x02;
inline constexpr int k2 = 0x03;
inline constexpr int k3 = 0x04;
inline constexpr int kR = 0x13;
inline constexpr int kEnter = 0x1C;
inline constexpr int kKeypad1 = 0x4F;
inline constexpr int kKeypad2 = 0x50;
inline constexpr int kKeypad3 = 0x51;
inline constexpr int kKeypadEnter = 0x9C;
}  // namespace key

enum class DrawTarget { kBackBuffer };
enum class BlendMode { kNone, kAlpha };

// --- Set-up, before StartLibrary -------------------------------------------
// The game switches the library's log off first thing; this library writes
// no log at all, so the call changes nothing and gives 0.
int SetLogOutput(bool enabled);
int SetWindowTitle(const char* title);   // UTF-8
int SetWindowIcon(int resourceId);       // an icon embedded in the executable (102: the game's icon)
int ChangeWindowMode(bool windowed);

// --- Life cycle -------------------------------------------------------------
// Opens the window: 640 x 480, or 640n x 480n on a large screen (n from
// LUMINOSK_SCALE, GDK_SCALE or Xft.dpi, as large as the display takes), the
// drawing area still 640 x 480. -1 when it cannot (no display), and always -1
// for a second copy of the game while one runs, before any window opens; a
// failed start writes one line to standard error saying why.
int StartLibrary();
int EndLibrary();
// A problem the player must know of, printf-style, as one line: written to
// standard error and, while a window is open, shown in a message box; returns
// once the player has dismissed it.
int ShowErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Frames -----------------------------------------------------------------
int SetDrawTarget(DrawTarget target);
int ClearDrawTarget();  // fills the back buffer black
// Shows the back buffer, paced at the display's refresh and never faster than
// 60 presents a second. The back buffer keeps its picture.
int PresentFrame();
// 0 while the window lives. A close request (window close, SIGINT, SIGTERM)
// destroys the window: this call and every later one return -1. While the
// window is inactive this call waits until it is active again or closing.
int HandleMessages();

// --- Pictures and text ------------------------------------------------------
int LoadImage(const char* path);  // "Images\\tile.png": backslashes and folder case are forgiven
int DrawImage(int x, int y, int handle, bool transparent);
int SetBlendMode(BlendMode mode, int level);  // level 0..255; persists until changed
int MakeColor(int red, int green, int blue);
// printf-style, UTF-8, 16 pixels high, top-left corner at (x, y).
int DrawFormattedText(int x, int y, int color, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// --- Sound ------------------------------------------------------------------
int LoadSound(const char* path, int buffers);  // up to `buffers` plays of it sound at once
int PlaySound(int handle);                     // from its start, in the background
int PlayMusic(const char* path, bool loop);    // streamed; loops until EndLibrary

// --- Input, read as levels ---------------------------------------------------
// Drawing-area pixels, signed and not clamped: outside the window they keep
// counting, negative included (a scaled window maps back by floor division).
int ReadMousePosition(int* x, int* y);
int ReadMouseButtons();       // kMouseLeft, kMouseRight, kMouseMiddle
int ReadKey(int scanCode);    // 1 while held, else 0

}  // namespace gamelib
