// What both backends share: the back buffer, decoded images and the
// compositor, text, colours and the lookup of asset files. The backends
// implement gamelib.h on top of these.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gamelib/gamelib.h"

namespace gamelib::common {

// --- Back buffer: 640 x 480 XRGB8888, row-major ---------------------------
// The unused top byte of every pixel is 0xFF (black is 0xFF000000), whether a
// row was copied from an opaque image or blended.
std::uint32_t* BackBuffer();
void ClearBackBuffer();  // black, within the drawing area
// Limits all drawing, clears included, to the rectangle [x0, x1) x [y0, y1)
// of the screen (the whole screen until set otherwise). A frame composed
// again within a part of the screen gives that part's pixels exactly as
// composing it whole would.
void SetDrawArea(int x0, int y0, int x1, int y1);

// --- Images -----------------------------------------------------------------
// Decodes a PNG held in memory into a new image; the handle, or kError for
// bytes that are not a valid PNG (corrupt, truncated, too large).
int DecodePngImage(const unsigned char* data, std::size_t size);
// Resolves the game's asset path and decodes the file; kError when missing.
// With a cache (see AssetCache), a picture loaded through it before is not
// looked up, read or decoded again.
class AssetCache;
int LoadImageFile(const char* gamePath, AssetCache* cache = nullptr);
// A stretch of one row of an image that is drawn; what lies between spans
// is fully transparent. Found once at decode time, so that the compositor
// copies opaque stretches whole and spends no time on clear ones.
struct ImageSpan {
  std::uint16_t start = 0;
  std::uint16_t length = 0;
  bool opaque = false;  // every pixel has alpha 255
};
// Straight-alpha RGBA pixels (0xAARRGGBB) of a decoded image.
struct ImageView {
  int width = 0;
  int height = 0;
  const std::uint32_t* pixels = nullptr;
  // Row y's spans are spans[rowSpans[y]] up to spans[rowSpans[y + 1]].
  const ImageSpan* spans = nullptr;
  const std::uint32_t* rowSpans = nullptr;
  // Each pixel's alpha in its three colour bytes, for the blend loops; null
  // when the image has no part that needs blending.
  const std::uint32_t* spread = nullptr;
};
bool GetImage(int handle, ImageView* view);
void FreeAllImages();

// The blend mode in force for later drawing.
void SetBlend(BlendMode mode, int level);
int EffectiveBlendLevel();  // 255 under kNone, else the level set (clamped 0..255)

// The part of a width x height rectangle at (x, y) that lies on the screen,
// within the drawing area; false when none does.
struct ClipRect {
  int dstX = 0, dstY = 0;  // on the screen
  int srcX = 0, srcY = 0;  // in the rectangle
  int width = 0, height = 0;
};
bool ClipToScreen(int x, int y, int width, int height, ClipRect* clip);

// Composes an image into the back buffer, clipped, under the blend mode:
// a = round(alpha * level / 255), out = round((src * a + dst * (255 - a)) / 255).
// An error handle draws nothing. transparent == false ignores the alpha channel.
void ComposeImage(int x, int y, int handle, bool transparent);

// --- Text --------------------------------------------------------------------
// Finds and opens the font (Unifont first, then DejaVu Sans) once; 0 or -1.
int OpenFont();
void CloseFont();
// Whether the open font has a glyph of its own for c (not its "missing" box).
bool FontProvides(char32_t c);
// printf-style expansion into a fixed buffer owned by the caller; the length
// written (truncated to size - 1).
int FormatText(char* buffer, std::size_t size, const char* format, std::va_list args);
// The buffer both backends expand DrawFormattedText into, its closing zero
// included, so the window draws a text just as the tests saw it. Far longer
// than the screen holds at 16 pixels; a longer text is cut to
// kFormattedTextSize - 1 bytes, wherever that falls, even inside a character.
inline constexpr std::size_t kFormattedTextSize = 512;
// Draws UTF-8 text with its top-left corner at (x, y); trailing blanks and
// line feeds draw nothing. Glyphs are cached, so a steady frame allocates nothing.
void ComposeText(int x, int y, int color, const char* utf8);

// --- Problems the player must hear of ----------------------------------------
// One line, without its line feed, to standard error, and to the handler the
// backend set: the window shows it in a message box and returns once the
// player has dismissed it; the headless backend records it.
void ReportProblem(const char* line);
void SetProblemHandler(void (*handler)(const char* line));  // nullptr: standard error only
// Every picture lookup by LoadImageFile, found or not.
void NotePictureLookup(bool found);
// Once pictures were asked for and not one was found (the game was copied
// without its data), reports the folders looked in; then counts afresh.
void ReportIfNoPictureFound();

// --- Colours -----------------------------------------------------------------
int PackColor(int red, int green, int blue);  // 0x00RRGGBB

// --- Asset paths ---------------------------------------------------------------
// "Images\\tile.png" -> an existing file: backslashes become slashes and each
// part matches regardless of case, under the asset root. "" when not found.
std::string ResolveAssetPath(const char* gamePath);
// The asset root: set explicitly (tests), else the first of AssetFolders()
// that exists, else the last of them.
void SetAssetRoot(const std::string& root);  // "" restores the default search
std::string AssetRoot();
// The folders looked in for the assets, in order: the root set, or
// AssetFoldersBeside the running program's folder.
std::vector<std::string> AssetFolders();
// For a program in `executableDirectory`: "assets" there (the build tree),
// the data folder of this build's layout and of the usual ones
// (../share/luminosk, ../share/games/luminosk) seen from there, then the
// folder the build was configured for. AssetRootBeside: the first of them
// that exists, else the last.
std::vector<std::string> AssetFoldersBeside(const std::string& executableDirectory);
std::string AssetRootBeside(const std::string& executableDirectory);

// For a caller that loads the same asset files run after run, unchanged (the
// game fuzzer with its stand-ins): where each game path led, and the
// pictures decoded from the files, kept from one run to the next, so that a
// run looks up, reads and decodes nothing twice. The files must not change
// while it is in use; under another asset root it starts afresh. Only what
// was found is kept.
struct DecodedImage;
class AssetCache {
 public:
  // Forgets everything unless the asset root is still the one it was filled under.
  void KeepToRoot();

  // By game path, as the game spells it.
  std::map<std::string, std::string, std::less<>> paths;
  std::map<std::string, std::shared_ptr<const DecodedImage>, std::less<>> images;

 private:
  std::string root_;
};
// ResolveAssetPath, through the cache when there is one.
std::string ResolveAssetPath(const char* gamePath, AssetCache* cache);

}  // namespace gamelib::common
