#include "platform/gdi.h"

#include "platform/bmpcheck.h"
#include "platform/qt/qtaccess.h"
#include "platform/qt/surface.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <variant>
#include <vector>

namespace platform {
namespace {

struct MemoryDC {
    std::int32_t bitmap = 0;
};

struct Bitmap {
    QImage image;
    std::int32_t selectedInto = 0;
    // The BMP bytes a bitmap loaded from memory was decoded from, until it is first selected.
    std::vector<std::uint8_t> decodedFrom;
};

using Object = std::variant<MemoryDC, Bitmap, Surface*>;

// A function-local table, so surfaces made during static initialisation find it ready.
std::unordered_map<std::int32_t, Object>& Objects() {
    static std::unordered_map<std::int32_t, Object> table;
    return table;
}

// Handles are never reused, so a released handle stays unknown for good.
std::int32_t AddObject(Object object) {
    static std::int32_t next = 1;
    if (next == std::numeric_limits<std::int32_t>::max())
        return 0;
    Objects().emplace(next, std::move(object));
    return next++;
}

template <class T> T* Find(std::int32_t handle) {
    const auto it = Objects().find(handle);
    return it == Objects().end() ? nullptr : std::get_if<T>(&it->second);
}

// The bitmap selected into a memory context; null for anything else.
Bitmap* SelectedBitmap(std::int32_t hdc) {
    const MemoryDC* dc = Find<MemoryDC>(hdc);
    return dc ? Find<Bitmap>(dc->bitmap) : nullptr;
}

// The image that a device context copies from; null for anything else, including a memory
// context that has no bitmap selected.
const QImage* ImageOf(std::int32_t hdc) {
    if (Surface** surface = Find<Surface*>(hdc))
        return &(*surface)->image();
    const Bitmap* bitmap = SelectedBitmap(hdc);
    return bitmap ? &bitmap->image : nullptr;
}

// The area a device context draws into; nothing for a handle that draws nowhere.
std::optional<QRect> BoundsOf(std::int32_t hdc) {
    if (Surface** surface = Find<Surface*>(hdc))
        return (*surface)->rect();
    if (const Bitmap* bitmap = SelectedBitmap(hdc))
        return bitmap->image.rect();
    return std::nullopt;
}

// The image that holds area of what a device context draws into, which BoundsOf has found.
QImage& ImageCovering(std::int32_t hdc, const QRect& area) {
    if (Surface** surface = Find<Surface*>(hdc))
        return (*surface)->imageCovering(area);
    return SelectedBitmap(hdc)->image;
}

void NotifyDrawn(std::int32_t hdc, const QRect& area) {
    if (Surface** surface = Find<Surface*>(hdc))
        (*surface)->changed(area);
}

// Reads up to bytes.size() bytes at offset; fewer only at the end of the file or on failure.
std::size_t ReadAt(int fd, std::span<std::uint8_t> bytes, off_t offset) {
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = pread(fd, bytes.data() + got, bytes.size() - got, offset + off_t(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += std::size_t(read);
    }
    return got;
}

int decodedBmps = 0;

// The picture of the last bitmap from memory that was deleted without ever being selected, as a
// check of a BMP's size makes one, with the bytes it came from: loading the same bytes again
// takes it instead of decoding them a second time. Any load lets it go.
struct CheckedBmp {
    std::vector<std::uint8_t> bytes;
    QImage image;
};
std::optional<CheckedBmp> lastChecked;

QImage DecodeBmp(std::span<const std::uint8_t> bytes) {
    if (!IsCompleteBmp(bytes))
        return {};
    ++decodedBmps;
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size())));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    // The format is known: asking every image plugin first would load them all at start-up.
    reader.setAutoDetectImageFormat(false);
    // Qt's own limit (in MiB, for every reader of the process) matches the check's bound. This
    // loader is the only reader in the game's process, so the limit is its own; pictures of
    // other kinds are decoded in a child process that sets a limit of its own.
    QImageReader::setAllocationLimit(static_cast<int>(kMaxPictureBytes >> 20));
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QImage ReadBmp(const std::string& path) {
    // Not through a link, and only a regular file: the kind is checked on the descriptor read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return {};
    struct stat info {};
    std::vector<std::uint8_t> bytes;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        bytes = ReadBmpBytes(fd);
    close(fd);
    // Checked and decoded from the same bytes, so the file cannot change in between.
    return DecodeBmp(bytes);
}

// GDI keeps coordinates within 27 bits; refusing larger ones also keeps every sum within int.
bool InRange(std::initializer_list<std::int32_t> values) {
    constexpr std::int32_t limit = 1 << 27;
    return std::all_of(values.begin(), values.end(),
                       [](std::int32_t v) { return v > -limit && v < limit; });
}

// Draws part of image (all of it by default) at a point of what hdcDest draws into, which
// reaches over bounds.
std::int32_t DrawInto(std::int32_t hdcDest, const QRect& bounds, QPoint at, const QImage& image,
                      QRect part = {}) {
    if (part.isNull())
        part = image.rect();
    const QRect target = QRect(at, part.size()) & bounds;
    if (!target.isEmpty() && !image.isNull()) {
        QPainter painter(&ImageCovering(hdcDest, target));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        DrawInBands(painter, at, image, part);
    }
    NotifyDrawn(hdcDest, target);
    return 1;
}

} // namespace

std::vector<std::uint8_t> ReadBmpBytes(int fd) {
    std::vector<std::uint8_t> bytes(kBmpHeaderBytes);
    bytes.resize(ReadAt(fd, bytes, 0));
    const auto limit = static_cast<std::size_t>(BmpFileBytes(bytes));
    if (limit == 0)
        return {};
    struct stat info {};
    const std::size_t size = fstat(fd, &info) == 0 ? std::size_t(info.st_size) : 0;
    // In chunks, so that memory grows with what the file holds, not with what it claims,
    // into room made once for what it holds: growing step by step would leave the smaller
    // blocks behind in the heap.
    bytes.reserve(std::min(limit, size));
    std::array<std::uint8_t, 64 * 1024> chunk;
    while (bytes.size() < limit) {
        const std::size_t read =
            ReadAt(fd, std::span(chunk).first(std::min(chunk.size(), limit - bytes.size())),
                   off_t(bytes.size()));
        if (read == 0)
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + read);
    }
    return bytes;
}

std::int32_t LoadBitmapFromMemory(std::span<const std::uint8_t> bmp) {
    const bool checked = lastChecked && std::ranges::equal(lastChecked->bytes, bmp);
    QImage image = checked ? std::move(lastChecked->image) : DecodeBmp(bmp);
    lastChecked.reset();
    if (image.isNull())
        return 0;
    return AddObject(Bitmap{std::move(image), 0, {bmp.begin(), bmp.end()}});
}

std::int32_t CreateCompatibleDC(std::int32_t hdc) {
    if (hdc != 0 && !Find<MemoryDC>(hdc) && !Find<Surface*>(hdc))
        return 0;
    return AddObject(MemoryDC{});
}

std::int32_t LoadImageA(std::int32_t, const std::string& name, std::uint32_t type, std::int32_t cx,
                        std::int32_t cy, std::uint32_t fuLoad) {
    if (type != IMAGE_BITMAP || !(fuLoad & LR_LOADFROMFILE) || cx != 0 || cy != 0)
        return 0;
    QImage image = ReadBmp(name);
    if (image.isNull())
        return 0;
    return AddObject(Bitmap{std::move(image), 0, {}});
}

std::int32_t SelectObject(std::int32_t hdc, std::int32_t object) {
    MemoryDC* dc = Find<MemoryDC>(hdc);
    Bitmap* bitmap = Find<Bitmap>(object);
    if (!dc || !bitmap || (bitmap->selectedInto != 0 && bitmap->selectedInto != hdc))
        return 0;
    const std::int32_t previous = dc->bitmap;
    if (Bitmap* old = Find<Bitmap>(previous))
        old->selectedInto = 0;
    dc->bitmap = object;
    bitmap->selectedInto = hdc;
    // Selected, it can be drawn into: its picture is no longer the file's.
    bitmap->decodedFrom = {};
    return previous;
}

std::int32_t GetObjectA(std::int32_t object, std::int32_t cb, BITMAP* out) {
    const Bitmap* bitmap = Find<Bitmap>(object);
    if (!bitmap || !out || cb <= 0)
        return 0;
    const BITMAP info{0,
                      bitmap->image.width(),
                      bitmap->image.height(),
                      static_cast<std::int32_t>(bitmap->image.bytesPerLine()),
                      1,
                      32,
                      0};
    const auto size = std::min<std::int32_t>(cb, sizeof info);
    std::memcpy(out, &info, size);
    return size;
}

std::int32_t DeleteDC(std::int32_t hdc) {
    const MemoryDC* dc = Find<MemoryDC>(hdc);
    if (!dc)
        return 0;
    if (Bitmap* bitmap = Find<Bitmap>(dc->bitmap))
        bitmap->selectedInto = 0;
    Objects().erase(hdc);
    return 1;
}

std::int32_t DeleteObject(std::int32_t object) {
    Bitmap* bitmap = Find<Bitmap>(object);
    if (!bitmap || bitmap->selectedInto != 0)
        return 0;
    if (!bitmap->decodedFrom.empty())
        lastChecked = CheckedBmp{std::move(bitmap->decodedFrom), std::move(bitmap->image)};
    Objects().erase(object);
    return 1;
}

std::int32_t BitBlt(std::int32_t hdcDest, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, std::int32_t hdcSrc, std::int32_t xSrc, std::int32_t ySrc,
                    std::uint32_t rop) {
    const std::optional<QRect> dest = BoundsOf(hdcDest);
    const QImage* src = ImageOf(hdcSrc);
    if (!dest || !src || rop != SRCCOPY || width < 0 || height < 0 ||
        !InRange({x, y, width, height, xSrc, ySrc}))
        return 0;
    // Only the part that lies inside the source is copied; the painter clips the rest.
    const QRect part = QRect(xSrc, ySrc, width, height) & src->rect();
    if (part.isEmpty())
        return DrawInto(hdcDest, *dest, {}, {});
    const QPoint at = part.topLeft() + QPoint(x - xSrc, y - ySrc);
    // A copy within one image needs the source kept apart from what is being overwritten.
    if (hdcSrc == hdcDest)
        return DrawInto(hdcDest, *dest, at, src->copy(part));
    return DrawInto(hdcDest, *dest, at, *src, part);
}

std::int32_t StretchBlt(std::int32_t hdcDest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int32_t hdcSrc, std::int32_t xSrc,
                        std::int32_t ySrc, std::int32_t widthSrc, std::int32_t heightSrc,
                        std::uint32_t rop) {
    const std::optional<QRect> dest = BoundsOf(hdcDest);
    const QImage* src = ImageOf(hdcSrc);
    if (!dest || !src || rop != SRCCOPY || width < 0 || height < 0 || widthSrc < 0 ||
        heightSrc < 0 || !InRange({x, y, width, height, xSrc, ySrc, widthSrc, heightSrc}))
        return 0;
    const QRect part = QRect(xSrc, ySrc, widthSrc, heightSrc) & src->rect();
    if (part.isEmpty())
        return DrawInto(hdcDest, *dest, {}, {});
    // The part of the source that exists maps onto its share of the destination rectangle.
    const auto mapX = [&](int sx) { return x + qRound(double(sx - xSrc) * width / widthSrc); };
    const auto mapY = [&](int sy) { return y + qRound(double(sy - ySrc) * height / heightSrc); };
    const QRect target(
        QPoint(mapX(part.left()), mapY(part.top())),
        QPoint(mapX(part.left() + part.width()) - 1, mapY(part.top() + part.height()) - 1));
    if (target.isEmpty())
        return DrawInto(hdcDest, *dest, {}, {});
    // Smooth scaling averages over the source area on reduction, so a thumbnail stays clean.
    const QImage scaled =
        src->copy(part).scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return DrawInto(hdcDest, *dest, target.topLeft(), scaled);
}

int DecodedBmps() {
    return decodedBmps;
}

int LiveGdiObjects() {
    return static_cast<int>(
        std::count_if(Objects().begin(), Objects().end(), [](const auto& entry) {
            return !std::holds_alternative<Surface*>(entry.second);
        }));
}

void ResetGdiObjects() {
    lastChecked.reset();
    std::erase_if(Objects(), [](const auto& entry) {
        return !std::holds_alternative<Surface*>(entry.second);
    });
}

Surface::Surface(std::function<void(const QRect&)> changed, Keep keep)
    : changed_(std::move(changed)), keep_(keep), handle_(AddObject(this)) {}

Surface::~Surface() {
    Objects().erase(handle_);
}

QImage& Surface::materialized(QSize reach) const {
    const QSize kept = image_.size().boundedTo(size_);
    const QSize next = keep_ == Keep::Whole ? size_ : kept.expandedTo(reach).boundedTo(size_);
    if (image_.size() == next)
        return image_;
    QImage grown(next, QImage::Format_RGB32);
    grown.fill(back_);
    if (!grown.isNull() && !image_.isNull()) {
        QPainter painter(&grown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image_);
    }
    image_ = std::move(grown);
    return image_;
}

void Surface::paint(QPainter& painter, QPoint at, const QRect& update) const {
    const QRect area = update.translated(-at) & rect();
    const QImage& kept = asKept();
    const QRect drawn = area & kept.rect();
    if (!drawn.isEmpty())
        DrawInBands(painter, at + drawn.topLeft(), kept, drawn);
    // Beyond the kept image the surface holds its back colour.
    for (const QRect& rest : QRegion(area).subtracted(drawn))
        FillInBands(painter, rest.translated(at), back_);
}

void Surface::setBackColor(QColor color) {
    // What an image that stops short holds beyond its edge stays the old colour.
    if (!image_.isNull())
        materialized(size_);
    back_ = color;
}

void Surface::clear() {
    asKept().fill(back_);
    changed(rect());
}

} // namespace platform
