// Presenting pixels over wl_shm: each pixel drawn s x s into a buffer the
// compositor has let go of, then attached and committed. A present of the
// pixels already shown commits nothing; a compositor that reads nothing
// (its socket not writable) gets no new picture until it does.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "wayland_driver.h"

namespace kalorvik::pm::wl {
namespace {

// A frozen compositor keeps its buffers; the driver makes no more than these.
constexpr std::size_t kMaxBuffers = 3;

void OnRelease(void* data, wl_buffer*) {
  static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {OnRelease};

void Free(ShmBuffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.data) munmap(b.data, b.size);
  b.buffer = nullptr;
  b.data = nullptr;
}

std::unique_ptr<ShmBuffer> NewBuffer(wl_shm* shm, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t size = stride * static_cast<std::size_t>(height);
  const int fd = memfd_create("kalorvik-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return nullptr;
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // The compositor maps it too; it must not be able to shrink under us.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  auto b = std::make_unique<ShmBuffer>();
  b->data = data;
  b->size = size;
  b->width = width;
  b->height = height;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
  b->buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
  return b;
}

}  // namespace

bool WaylandDriver::Writable() {
  if (!Alive()) return false;
  pollfd out{wl_display_get_fd(dpy), POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT);
}

void WaylandDriver::DropBuffers(WlWindow& w) {
  for (auto& b : w.buffers) Free(*b);
  w.buffers.clear();
}

void WaylandDriver::Present(HWND frame, const Surface& pels) {
  auto it = windows.find(frame);
  if (it == windows.end() || pels.cx <= 0 || pels.cy <= 0) return;
  WlWindow& w = *it->second;
  if (w.pels.cx == pels.cx && w.pels.cy == pels.cy && w.pels.pels == pels.pels) return;
  w.pels = pels;
  w.dirty = true;
  Draw(w);
}

void WaylandDriver::Draw(WlWindow& w) {
  if (!w.dirty || !w.configured || !w.surface || w.pels.cx <= 0 || !Writable()) return;
  const int s = w.scale;
  const int width = w.pels.cx * s, height = w.pels.cy * s;
  // Buffers of another size are of no more use once the compositor has them back.
  w.buffers.erase(std::remove_if(w.buffers.begin(), w.buffers.end(),
                                 [&](const std::unique_ptr<ShmBuffer>& b) {
                                   if (b->busy || (b->width == width && b->height == height)) return false;
                                   Free(*b);
                                   return true;
                                 }),
                  w.buffers.end());
  ShmBuffer* target = nullptr;
  for (auto& b : w.buffers)
    if (!b->busy) target = b.get();
  if (!target) {
    if (w.buffers.size() >= kMaxBuffers) return;
    auto b = NewBuffer(shm, width, height);
    if (!b) return;
    target = b.get();
    w.buffers.push_back(std::move(b));
  }
  // The core's rows go bottom-up, the buffer's top-down. The unused byte is
  // set: weston's pixman renderer shows an xrgb pixel whose top byte is 0
  // as black.
  auto* dst = static_cast<std::uint32_t*>(target->data);
  for (int row = 0; row < w.pels.cy; ++row) {
    const std::uint32_t* src = &w.pels.pels[static_cast<std::size_t>(w.pels.cy - 1 - row) * w.pels.cx];
    std::uint32_t* line = dst + static_cast<std::size_t>(row) * s * width;
    for (int x = 0; x < w.pels.cx; ++x) std::fill_n(line + static_cast<std::size_t>(x) * s, s, src[x] | 0xFF000000u);
    for (int k = 1; k < s; ++k) std::memcpy(line + static_cast<std::size_t>(k) * width, line, width * 4u);
  }
  if (compositorVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) wl_surface_set_buffer_scale(w.surface, s);
  wl_surface_attach(w.surface, target->buffer, 0, 0);
  if (compositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(w.surface, 0, 0, width, height);
  else
    wl_surface_damage(w.surface, 0, 0, w.pels.cx, w.pels.cy);
  wl_surface_commit(w.surface);
  target->busy = true;
  w.shownScale = s;
  w.dirty = false;
  Flush();
}

}  // namespace kalorvik::pm::wl
