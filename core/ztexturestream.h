#pragma once
// TextureStreamInterface: what feeds video frames into a texture's picture.
// The engine advances every stream of the current set in BeginDraw; the
// stream library implements it (video content of ".mpg" textures).

#include <cstdint>

class TextureStreamInterface {
 public:
  virtual ~TextureStreamInterface() = default;
  // Moves the video on by ticks of 1/10000 s, copying new frames into the picture.
  virtual void Advance(int64_t ticks) = 0;
  // Back to the first frame.
  virtual void Rewind() = 0;
  // True once the video played to its end.
  virtual bool Ended() const = 0;

  // TextureSetStreamState: 1 pauses the video (BeginDraw leaves it alone); any
  // other value lets it advance. 0 at creation.
  int32_t state = 0;
};
