/* Takes one picture of the whole X screen and answers questions about it,
 * in one process and a few milliseconds: the real-window tests look at the
 * screen dozens of times a case, and ImageMagick's import and convert took
 * a good part of a second and most of the suite's processor time.
 *
 *   screen_grab FILE [QUESTION]...
 *
 * FILE is written as a PNG of the screen (fast compression), "-" for none.
 * One answer line per question, in order:
 *   X,Y          the pixel's colour as "r,g,b"
 *   X,Y,W,H      the brightest white in the rectangle: the largest of each
 *                pixel's smallest channel (255 where a pixel is pure white)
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
  int width, height;
} Grab;

static void Rgb(const Grab* s, int x, int y, int rgb[3]) {
  const unsigned long p = XGetPixel(s->image, x, y);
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

static int Answer(const Grab* s, const char* question) {
  int v[4];
  char end;
  const int n = sscanf(question, "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &end);
  int rgb[3];
  if (n == 2) {
    if (v[0] < 0 || v[1] < 0 || v[0] >= s->width || v[1] >= s->height) return 0;
    Rgb(s, v[0], v[1], rgb);
    printf("%d,%d,%d\n", rgb[0], rgb[1], rgb[2]);
    return 1;
  }
  if (n != 4 || v[2] < 1 || v[3] < 1 || v[0] < 0 || v[1] < 0 || v[0] + v[2] > s->width ||
      v[1] + v[3] > s->height) {
    return 0;
  }
  int brightest = 0;
  for (int y = v[1]; y < v[1] + v[3]; ++y) {
    for (int x = v[0]; x < v[0] + v[2]; ++x) {
      Rgb(s, x, y, rgb);
      int least = rgb[0] < rgb[1] ? rgb[0] : rgb[1];
      if (rgb[2] < least) least = rgb[2];
      if (least > brightest) brightest = least;
    }
  }
  printf("%d\n", brightest);
  return 1;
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
  Grab s = {NULL, attributes.width, attributes.height};
  s.image = XGetImage(display, root, 0, 0, (unsigned)s.width, (unsigned)s.height, AllPlanes, ZPixmap);
  if (s.image == NULL) {
    fprintf(stderr, "screen_grab: cannot read the screen\n");
    XCloseDisplay(display);
    return 1;
  }
  int status = 0;
  if (strcmp(argv[1], "-") != 0 && !WritePng(&s, argv[1])) {
    fprintf(stderr, "screen_grab: cannot write %s\n", argv[1]);
    status = 1;
  }
  for (int i = 2; i < argc && status == 0; ++i) {
    if (!Answer(&s, argv[i])) {
      fprintf(stderr, "screen_grab: not a point or rectangle on the screen: %s\n", argv[i]);
      status = 2;
    }
  }
  XDestroyImage(s.image);
  XCloseDisplay(display);
  return status;
}
