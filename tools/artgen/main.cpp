// artgen: draws all of Buzzmote's artwork, the same bytes on every run.
//   artgen OUTDIR            sprites into OUTDIR/sprites, the other images into OUTDIR/images,
//                            the launcher's icons into OUTDIR/icons
//                            and the sprites at twice the size into OUTDIR/sprites2x,
//                            the settings window's picture and glyph at twice the size
//                            into OUTDIR/images2x, the installer's picture into
//                            OUTDIR/installer
//   artgen --sheet FILE.png  a contact sheet of everything, for people to look at
//   artgen --sprite NAME SCALE FILE.png  one sprite drawn at any scale (0.5 to 4)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bitmap_files.h"
#include "contact_sheet.h"
#include "icons.h"
#include "installer_picture.h"
#include "like_glyph.h"
#include "output.h"
#include "png_file.h"
#include "settings_picture.h"
#include "sprite_set.h"

namespace {

namespace fs = std::filesystem;
using artgen::Image;

const std::string kTool = "artgen (Buzzmote artwork generator)";

int Usage() {
  std::fprintf(stderr,
               "usage: artgen OUTDIR\n       artgen --sheet FILE.png\n"
               "       artgen --sprite NAME SCALE FILE.png\n");
  return 2;
}

std::vector<std::uint8_t> Png(const Image& img, const std::string& key) {
  return artgen::EncodePng(img.width, img.height, img.rgba, {kTool, artgen::XmpPacket(kTool, key)});
}

std::vector<Image> Sprites(double scale = 1) {
  std::vector<Image> sprites;
  for (const artgen::SpriteId& id : artgen::AllSprites())
    sprites.push_back(Image::From(artgen::RenderSprite(id, scale)));
  return sprites;
}

// One sprite at any scale: what the program's own scaling is held against.
int WriteOneSprite(const std::string& name, const std::string& scaleText, const fs::path& file) {
  char* end = nullptr;
  const double scale = std::strtod(scaleText.c_str(), &end);
  if (scaleText.empty() || *end != '\0' || !(scale >= 0.5 && scale <= 4)) return Usage();
  for (const artgen::SpriteId& id : artgen::AllSprites()) {
    if (id.Name() != name) continue;
    artgen::WriteFileAtomically(file, Png(Image::From(artgen::RenderSprite(id, scale)), name));
    return 0;
  }
  std::fprintf(stderr, "artgen: no sprite is named %s\n", name.c_str());
  return 2;
}

void WriteAll(const fs::path& out) {
  fs::create_directories(out / "sprites");
  fs::create_directories(out / "images");
  const auto ids = artgen::AllSprites();
  const std::vector<Image> sprites = Sprites();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string name = ids[i].Name();
    artgen::WriteFileAtomically(out / "sprites" / (name + ".png"), Png(sprites[i], name));
  }
  fs::create_directories(out / "sprites2x");
  const std::vector<Image> large = Sprites(artgen::kLargeScale);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string name = ids[i].Name();
    artgen::WriteFileAtomically(out / "sprites2x" / (name + ".png"), Png(large[i], name));
  }
  const fs::path images = out / "images";
  std::vector<Image> main_icons, form_icons;
  for (int size : artgen::kWindowsIconSizes) {
    main_icons.push_back(artgen::MainIcon(size));
    form_icons.push_back(artgen::FormIcon(size));
  }
  artgen::WriteFileAtomically(images / "mainicon.ico", artgen::EncodeIco(main_icons));
  artgen::WriteFileAtomically(images / "formicon.ico", artgen::EncodeIco(form_icons));
  fs::create_directories(out / "icons");
  for (int size : artgen::kLauncherIconSizes) {
    const std::string name = "buzzmote-" + std::to_string(size);
    artgen::WriteFileAtomically(out / "icons" / (name + ".png"), Png(artgen::MainIcon(size), name));
  }
  artgen::WriteFileAtomically(images / "image1.png", Png(artgen::SettingsPicture(), "image1"));
  artgen::WriteFileAtomically(images / "likeglyph.bmp", artgen::EncodeBmp8(artgen::LikeGlyph()));
  // The same names at twice the size, for a settings window at 144 dpi and above.
  const fs::path images2x = out / "images2x";
  fs::create_directories(images2x);
  artgen::WriteFileAtomically(images2x / "image1.png",
                              Png(artgen::SettingsPicture(artgen::kLargeScale), "image1@2x"));
  artgen::WriteFileAtomically(images2x / "likeglyph.bmp",
                              artgen::EncodeBmp8(artgen::LikeGlyph(artgen::kLargeScale)));
  fs::create_directories(out / "installer");
  artgen::WriteFileAtomically(out / "installer" / "welcome.bmp",
                              artgen::EncodeBmp24(artgen::InstallerPicture()));
}

void WriteSheet(const fs::path& file) {
  const std::vector<Image> others = {artgen::MainIcon(48), artgen::MainIcon(16),
                                     artgen::FormIcon(16), artgen::SettingsPicture(),
                                     artgen::ToImage(artgen::LikeGlyph())};
  const Image sheet = artgen::ContactSheet(Sprites(), others);
  artgen::WriteFileAtomically(
      file, artgen::EncodePng(sheet.width, sheet.height, sheet.rgba, {kTool, ""}));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  try {
    if (argc == 5 && first == "--sprite") return WriteOneSprite(argv[2], argv[3], argv[4]);
    if (argc == 3 && first == "--sheet") {
      WriteSheet(argv[2]);
      return 0;
    }
    if (argc != 2 || first.empty() || first[0] == '-') return Usage();
    WriteAll(first);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artgen: %s\n", e.what());
    return 1;
  }
}
