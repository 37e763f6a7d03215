// sprite_keys FILE: writes the key of every sprite's premultiplied pixels,
// "name key" a line, in the order of the sprite set.
#include <cstdio>

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/clFly/sprite_presenter.h"
#include "resources/resources.h"
#include "tests/resources/sprite_table.h"

int main(int argc, char** argv) {
  using namespace buzzmote;
  if (argc != 2) {
    std::fputs("usage: sprite_keys FILE\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  clFly::SpriteDecoder decoder;
  clFly::SpriteBitmap bitmap;
  for (const std::string& name : testing::AllSpriteNames()) {
    decoder.Decode(resources::Find(name));
    bitmap.Build(decoder);
    std::fprintf(out, "%s %016llx\n", name.c_str(),
                 static_cast<unsigned long long>(clFly::PixelKey(bitmap.Pixels(), bitmap.Size())));
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
