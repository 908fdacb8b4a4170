/* Takes one picture of the whole X screen and answers questions about it,
 * in one process and a few milliseconds: the real-window tests look at the
 * screen dozens of times a case, and ImageMagick's import and convert took
 * a good part of a second and most of the suite's processor time.
 *
 *   screen_grab FILE [QUESTION]...
 *
 * FILE is written as a PNG of the screen (fast compression); with "-" no
 * file is written, and only the part of the screen the questions cover is read.
 * One answer line per question, in order:
 *   X,Y          the pixel's colour as "r,g,b"
 *   X,Y,W,H      the brightest white in the rectangle: the largest of each
 *                pixel's smallest channel (255 where a pixel is pure white)
 *   X,Y,W,H,FX,FY,TOL:PNG
 *                how many pixels of the rectangle differ from the PNG file's
 *                at (FX, FY) on, by more than TOL in some channel: the file
 *                is laid over black first, as an opaque window shows it. A
 *                screenshot written earlier compares with the same place.
 * Exit 0; 1 when the display or the file fails; 2 on a malformed question
 * or a point off the screen.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  XImage* image;
  int left, top;  // of the part read, on the screen
  int width, height;
} Grab;

// A question: a rectangle, or a point (a rectangle of 1 x 1 asked for its
// colour), or a rectangle to compare with a file.
typedef struct {
  int x, y, width, height;
  int point;
  int fileX, fileY, tolerance;
  const char* file;  // NULL: not a comparison
} Question;

static void Rgb(const Grab* s, int x, int y, int rgb[3]) {
  const unsigned long p = XGetPixel(s->image, x - s->left, y - s->top);
  const XImage* i = s->image;
  const unsigned long masks[3] = {i->red_mask, i->green_mask, i->blue_mask};
  for (int c = 0; c < 3; ++c) {
    unsigned long mask = masks[c];
    unsigned long value = p & mask;
    int bits = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      value >>= 1;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
    /* Scaled to 8 bits whatever the visual gives. */
    rgb[c] = bits >= 8 ? (int)(value >> (bits - 8)) : (int)(value * 255 / ((1ul << bits) - 1));
  }
}

static int WritePng(const Grab* s, const char* name) {
  FILE* file = fopen(name, "wb");
  if (file == NULL) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
  unsigned char* row = malloc((size_t)s->width * 3);
  volatile int ok = png != NULL && info != NULL && row != NULL;
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = 0;
  if (ok) {
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, (png_uint_32)s->width, (png_uint_32)s->height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s->height; ++y) {
      for (int x = 0; x < s->width; ++x) {
        int rgb[3];
        Rgb(s, x, y, rgb);
        row[3 * x] = (unsigned char)rgb[0];
        row[3 * x + 1] = (unsigned char)rgb[1];
        row[3 * x + 2] = (unsigned char)rgb[2];
      }
      png_write_row(png, row);
    }
    png_write_end(png, NULL);
  }
  png_destroy_write_struct(&png, &info);
  free(row);
  return fclose(file) == 0 && ok;
}

static int Parse(const char* text, int screenWidth, int screenHeight, Question* q) {
  int v[4];
  char end;
  int fileAt = 0;
  q->file = NULL;
  if (sscanf(text, "%d,%d,%d,%d,%d,%d,%d:%n", &v[0], &v[1], &v[2], &v[3], &q->fileX, &q->fileY, &q->tolerance,
             &fileAt) == 7 &&
      fileAt > 0 && text[fileAt] != '\0') {
    q->file = text + fileAt;
  }
  const int n = q->file != NULL ? 4 : sscanf(text, "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &end);
  if (n != 2 && n != 4) return 0;
  q->point = n == 2;
  q->x = v[0];
  q->y = v[1];
  q->width = q->point ? 1 : v[2];
  q->height = q->point ? 1 : v[3];
  return q->width >= 1 && q->height >= 1 && q->x >= 0 && q->y >= 0 && q->x + q->width <= screenWidth &&
         q->y + q->height <= screenHeight;
}

// The count of differing pixels, or -1 when the file cannot be read or is
// too small for the rectangle.
static long Differing(const Grab* s, const Question* q) {
  png_image file;
  memset(&file, 0, sizeof file);
  file.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&file, q->file)) return -1;
  file.format = PNG_FORMAT_RGB;
  unsigned char* pixels = malloc(PNG_IMAGE_SIZE(file));
  const png_color black = {0, 0, 0};
  long differing = -1;
  if (pixels != NULL && png_image_finish_read(&file, &black, pixels, 0, NULL) &&
      q->fileX >= 0 && q->fileY >= 0 && q->fileX + q->width <= (int)file.width &&
      q->fileY + q->height <= (int)file.height) {
    differing = 0;
    for (int dy = 0; dy < q->height; ++dy) {
      for (int dx = 0; dx < q->width; ++dx) {
        int rgb[3];
        Rgb(s, q->x + dx, q->y + dy, rgb);
        const unsigned char* want = pixels + 3 * ((size_t)(q->fileY + dy) * file.width + (size_t)(q->fileX + dx));
        for (int c = 0; c < 3; ++c) {
          if (abs(rgb[c] - want[c]) > q->tolerance) {
            ++differing;
            break;
          }
        }
      }
    }
  }
  png_image_free(&file);
  free(pixels);
  return differing;
}

static void Answer(const Grab* s, const Question* q) {
  int rgb[3];
  if (q->file != NULL) {
    printf("%ld\n", Differing(s, q));
    return;
  }
  if (q->point) {
    Rgb(s, q->x, q->y, rgb);
    printf("%d,%d,%d\n", rgb[0], rgb[1], rgb[2]);
    return;
  }
  int brightest = 0;
  for (int y = q->y; y < q->y + q->height; ++y) {
    for (int x = q->x; x < q->x + q->width; ++x) {
      Rgb(s, x, y, rgb);
      int least = rgb[0] < rgb[1] ? rgb[0] : rgb[1];
      if (rgb[2] < least) least = rgb[2];
      if (least > brightest) brightest = least;
    }
  }
  printf("%d\n", brightest);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: screen_grab FILE|- [X,Y | X,Y,W,H]...\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "screen_grab: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  const int count = argc - 2;
  Question* questions = calloc((size_t)(count > 0 ? count : 1), sizeof *questions);
  Grab s = {NULL, 0, 0, attributes.width, attributes.height};
  int right = 0, bottom = 0;
  int status = questions != NULL ? 0 : 1;
  for (int i = 0; i < count && status == 0; ++i) {
    Question* q = &questions[i];
    if (!Parse(argv[i + 2], attributes.width, attributes.height, q)) {
      fprintf(stderr, "screen_grab: not a point or rectangle on the screen: %s\n", argv[i + 2]);
      status = 2;
    } else if (i == 0) {
      s.left = q->x, s.top = q->y, right = q->x + q->width, bottom = q->y + q->height;
    } else {
      if (q->x < s.left) s.left = q->x;
      if (q->y < s.top) s.top = q->y;
      if (q->x + q->width > right) right = q->x + q->width;
      if (q->y + q->height > bottom) bottom = q->y + q->height;
    }
  }
  const int wholeScreen = strcmp(argv[1], "-") != 0 || count == 0;
  if (wholeScreen) {
    s.left = s.top = 0;
  } else {
    s.width = right - s.left;
    s.height = bottom - s.top;
  }
  if (status == 0) {
    s.image = XGetImage(display, root, s.left, s.top, (unsigned)s.width, (unsigned)s.height, AllPlanes, ZPixmap);
    if (s.image == NULL) {
      fprintf(stderr, "screen_grab: cannot read the screen\n");
      status = 1;
    }
  }
  if (status == 0 && strcmp(argv[1], "-") != 0 && !WritePng(&s, argv[1])) {
    fprintf(stderr, "screen_grab: cannot write %s\n", argv[1]);
    status = 1;
  }
  for (int i = 0; i < count && status == 0; ++i) Answer(&s, &questions[i]);
  if (s.image != NULL) XDestroyImage(s.image);
  free(questions);
  XCloseDisplay(display);
  return status;
}
