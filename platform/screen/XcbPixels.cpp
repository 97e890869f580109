/*
 * Reads pixels from the X server into QImages and assembles pictures from them. getImage copies a
 * rectangle of any drawable through the connection; grabRoot prefers shared memory for the root
 * window and falls back to getImage. compose repaints part of an image from the background and the
 * off-screen pixmaps of chosen windows, and drawCursor lays the pointer on top. In both, target is
 * the root rectangle the image stands for, so subtracting its top-left corner turns root
 * coordinates into image coordinates.
 */
#include "platform/screen/OpaqueFill.h"
#include "platform/screen/ScreenSource.h"
#include "platform/screen/XcbScreenSourceImpl.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <QPainter>

namespace orvixel::xcb {
namespace {

// Whether the server stores pixels of `depth` in 32 bits with 32-bit row padding: the only
// layout we read without conversion (what every true-colour server uses).
bool is32Bit(const Connection& x, uint8_t depth) {
  for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(x.c)); it.rem;
       xcb_format_next(&it))
    if (it.data->depth == depth)
      return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
  return false;
}

QImage::Format formatFor(uint8_t depth) {
  return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// The server leaves the padding byte of a pixel without alpha as drawing left it (zero for core
// requests, 0xff where XRender drew), but QImage's RGB32 holds 0xff there: drawn onto a
// translucent canvas, a pixel with any other padding turns transparent.
QImage opaque(QImage image) {
  if (image.format() != QImage::Format_RGB32) return image;
  fillOpaque(image.bits(), image.width(), image.height(), image.bytesPerLine());
  return image;
}

}  // namespace

// Returns a null image on failure instead of throwing, so callers can choose a fallback.
QImage getImage(const Connection& x, xcb_drawable_t drawable, const QRect& rect, uint8_t depth) {
  if (rect.isEmpty() || !is32Bit(x, depth)) return {};
  auto r =
      reply(x.c, xcb_get_image_reply,
            xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()),
                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u));
  // Four bytes per pixel without row padding: 100 by 50 pixels need 20000 bytes. A shorter reply
  // is refused, since QImage would read past its end.
  const qsizetype bytes = qsizetype(rect.width()) * rect.height() * 4;
  if (!r || r->depth != depth || xcb_get_image_data_length(r.get()) < bytes) return {};
  uint8_t* data = xcb_get_image_data(r.get());
  // The pixels lie inside the reply, so the image takes over the whole reply and frees it with its
  // last copy.
  return opaque(QImage(
      data, rect.width(), rect.height(), rect.width() * 4, formatFor(depth),
      [](void* p) { std::free(p); }, r.release()));
}

QImage grabRoot(const Connection& x, const QRect& rect) {
  const uint8_t depth = x.screen->root_depth;
  if (x.shm && is32Bit(x, depth)) {
    const size_t bytes = size_t(rect.width()) * rect.height() * 4;
    if (auto seg = x.pool->acquire(bytes)) {
      auto r = reply(x.c, xcb_shm_get_image_reply,
                     xcb_shm_get_image(x.c, x.root, int16_t(rect.x()), int16_t(rect.y()),
                                       uint16_t(rect.width()), uint16_t(rect.height()), ~0u,
                                       XCB_IMAGE_FORMAT_Z_PIXMAP, seg->seg, 0));
      // On success the segment goes to the wrapped image and must not be released here.
      if (r && r->depth == depth)
        return opaque(
            x.pool->wrap(*seg, rect.width(), rect.height(), rect.width() * 4, formatFor(depth)));
      // The shared memory request failed or gave another depth, so the segment goes back to the
      // pool before the slower path runs.
      x.pool->release(*seg);
    }
  }
  QImage image = getImage(x, x.root, rect, depth);
  if (image.isNull())
    throw ScreenError(ScreenError::Kind::Failed, QStringLiteral("The screen could not be read."));
  return image;
}

// Paints tops in list order, later ones over earlier ones, so the list must run from bottom to
// top. False means that some wanted window could not be read in full; the rest is still painted.
bool compose(const Connection& x, QImage& image, const QRect& target, const QRegion& covered,
             const std::vector<TopLevel>& tops, const std::function<bool(const TopLevel&)>& use,
             bool withBackground) {
  if (covered.isEmpty()) return true;
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  const auto background = withBackground ? readBackground(x) : std::nullopt;
  for (const QRect& r : covered) {
    // Black replaces the old pixels first and remains wherever no background can be read. With
    // target at (100, 50), a rectangle at (120, 80) is filled at (20, 30).
    p.fillRect(r.translated(-target.topLeft()), Qt::black);
    if (!background) continue;
    const QRect part = r.intersected(background->rect);
    const QImage piece = getImage(x, background->pixmap, part, x.screen->root_depth);
    if (!piece.isNull()) p.drawImage(part.topLeft() - target.topLeft(), piece);
  }
  bool complete = true;
  for (const auto& t : tops) {
    if (!t.viewable || !t.inputOutput || !use(t)) continue;
    const QRegion part = covered.intersected(t.rect);
    if (part.isEmpty()) continue;
    if (!x.composite) {
      complete = false;  // no off-screen pixels to read
      continue;
    }
    // The name keeps the window's off-screen pixels alive until it is freed below, even if the
    // window is unmapped during the reads.
    const xcb_pixmap_t pixmap = xcb_generate_id(x.c);
    if (!accepted(x.c, xcb_composite_name_window_pixmap_checked(x.c, t.id, pixmap))) {
      complete = false;  // unmapped or destroyed meanwhile
      continue;
    }
    // Only windows of depth 32 carry alpha and blend with what lies beneath; others replace it.
    p.setCompositionMode(t.depth == 32 ? QPainter::CompositionMode_SourceOver
                                       : QPainter::CompositionMode_Source);
    for (const QRect& r : part) {
      // Pixmap coordinates start at the window's own corner: for a window at (300, 200), root
      // position (310, 220) is read at (10, 20).
      const QImage piece = getImage(x, pixmap, r.translated(-t.rect.topLeft()), t.depth);
      if (piece.isNull())
        complete = false;
      else
        p.drawImage(r.topLeft() - target.topLeft(), piece);
    }
    xcb_free_pixmap(x.c, pixmap);
  }
  // Freeing a pixmap has no reply to wait for, so the flush makes sure the request is sent.
  xcb_flush(x.c);
  return complete;
}

void drawCursor(const Connection& x, QImage& image, const QRect& target) {
  if (!x.xfixes) return;
  auto cursor = reply(x.c, xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(x.c));
  if (!cursor || cursor->width == 0 || cursor->height == 0) return;
  const int w = cursor->width, h = cursor->height;
  if (xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) < w * h) return;
  // The icon borrows the reply's memory, so it must not outlive cursor.
  const QImage icon(
      reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())), w, h,
      w * 4, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  // The hotspot, not the image corner, sits at the pointer position: x 500 with xhot 4 and target
  // x 100 draws at 396.
  p.drawImage(QPoint(cursor->x - cursor->xhot - target.x(), cursor->y - cursor->yhot - target.y()),
              icon);
}

}  // namespace orvixel::xcb
