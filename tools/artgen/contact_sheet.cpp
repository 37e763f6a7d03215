/*
 * Builds one opaque RGBA picture from the sprite list and the other images. A Sheet wraps the
 * picture: Rect fills clipped rectangles, Blit blends images in at an integer scale, and Text
 * draws labels in the 3x5 font. ContactSheet first sizes the picture from the panel size helpers.
 * It then stacks four rows, advancing y by the same helper heights: the light and dark sprite
 * panels side by side at 1x, the two other-image panels at 1x, the light and then the dark sprite
 * panel at 4x, and the two other-image panels at 4x.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace artgen {
namespace {

struct Rgb8 {
  std::uint8_t r, g, b;
};

constexpr Rgb8 kLight{236, 233, 226};
constexpr Rgb8 kDark{40, 44, 52};
constexpr int kGap = 4;

// A 3x5 pixel font for the labels: digits, 'L' and '_'.
constexpr const char* kGlyphs[12] = {"111101101101111", "010110010010111", "111001111100111",
                                     "111001111001111", "101101111001001", "111100111001111",
                                     "111100111101111", "111001001001001", "111101111101111",
                                     "111101111001111", "100100100100111", "000000000000111"};

class Sheet {
 public:
  Sheet(int w, int h) : img_{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)} {
    // Alpha is set once here; Rect and Blit change only RGB, so the sheet stays fully opaque.
    for (std::size_t i = 3; i < img_.rgba.size(); i += 4)
      img_.rgba[i] = 255;
  }
  Image Take() { return std::move(img_); }

  void Rect(int x0, int y0, int w, int h, Rgb8 c) {
    for (int y = std::max(0, y0); y < std::min(img_.height, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(img_.width, x0 + w); ++x)
        Set(x, y, c);
  }

  // Straight-alpha source blended over what is there, each source pixel as a scale x scale block.
  void Blit(const Image& src, int x0, int y0, int scale) {
    for (int y = 0; y < src.height * scale; ++y)
      for (int x = 0; x < src.width * scale; ++x) {
        const std::uint8_t* s = src.at(x / scale, y / scale);
        std::uint8_t* d = Px(x0 + x, y0 + y);
        // Destination pixels off the sheet are skipped; the source index x / scale always stays
        // below src.width.
        if (!d) continue;
        for (int k = 0; k < 3; ++k)
          d[k] = static_cast<std::uint8_t>((s[k] * s[3] + d[k] * (255 - s[3]) + 127) / 255);
      }
  }

  void Text(const std::string& s, int x0, int y0, int scale, Rgb8 c) {
    for (char ch : s) {
      // Digits map to 0..9; any other character gives an index outside 0..11 and draws nothing,
      // though it still advances the pen.
      const int g = ch == 'L' ? 10 : ch == '_' ? 11 : ch - '0';
      if (g >= 0 && g < 12)
        for (int r = 0; r < 5; ++r)
          for (int col = 0; col < 3; ++col)
            if (kGlyphs[g][r * 3 + col] == '1')
              Rect(x0 + col * scale, y0 + r * scale, scale, scale, c);
      // Three glyph columns plus a one-column gap per character.
      x0 += 4 * scale;
    }
  }

 private:
  std::uint8_t* Px(int x, int y) {
    if (x < 0 || y < 0 || x >= img_.width || y >= img_.height) return nullptr;
    return img_.rgba.data() + (static_cast<std::size_t>(y) * img_.width + x) * 4;
  }
  void Set(int x, int y, Rgb8 c) {
    std::uint8_t* d = Px(x, y);
    // No bounds check here; Rect clips its loops to the sheet before calling.
    d[0] = c.r;
    d[1] = c.g;
    d[2] = c.b;
  }
  Image img_;
};

Rgb8 Ink(Rgb8 bg) {
  // Dark grey ink on light backgrounds, light grey on dark ones.
  return bg.r > 128 ? Rgb8{90, 90, 90} : Rgb8{170, 170, 170};
}

constexpr int kLabel = 12;  // room for the labels left of and above a sprite panel, in 1x units

// Rows are directions; columns the six crawl frames, then the five grooming frames.
int SpritePanelWidth(int scale) {
  // Cells assume 60-pixel sprites plus the gap: at scale 1 this is 12 + 11*64 = 716, and the
  // height is 12 + 8*64 = 524.
  return (kLabel + 11 * (60 + kGap)) * scale;
}
int SpritePanelHeight(int scale) {
  return (kLabel + 8 * (60 + kGap)) * scale;
}

void SpritePanel(Sheet& sheet, const std::vector<Image>& sprites, int x0, int y0, int scale,
                 Rgb8 bg) {
  sheet.Rect(x0, y0, SpritePanelWidth(scale), SpritePanelHeight(scale), bg);
  const int cell = (60 + kGap) * scale;
  // Labels are drawn at scale label*2: 2 for a 1x panel, 4 for a 4x panel.
  const int label = std::max(1, scale / 2);
  for (int col = 0; col < 11; ++col) {
    const std::string name = col < 6 ? std::to_string(col + 1) : "L" + std::to_string(col - 5);
    sheet.Text(name, x0 + kLabel * scale + col * cell + 26 * scale, y0 + 2 * scale, label * 2,
               Ink(bg));
  }
  for (int d = 0; d < 8; ++d) {
    sheet.Text(std::to_string(d + 1), x0 + 2 * scale, y0 + kLabel * scale + d * cell + 26 * scale,
               label * 2, Ink(bg));
    for (int col = 0; col < 11; ++col) {
      // The crawl frames come first, 6 per direction (48 in all), then 5 grooming frames per
      // direction. For example, d=2, col=7 gives 48+10+1 = 59, and the largest index is 87, so
      // sprites needs at least 88 entries.
      const int index = col < 6 ? d * 6 + col : 48 + d * 5 + (col - 6);
      sheet.Blit(sprites[index], x0 + kLabel * scale + col * cell, y0 + kLabel * scale + d * cell,
                 scale);
    }
  }
}

int OthersWidth(const std::vector<Image>& others, int scale) {
  // A leading gap, then each image followed by its own gap.
  int w = kGap * scale;
  for (const Image& i : others)
    w += (i.width + kGap) * scale;
  return w;
}
int OthersHeight(const std::vector<Image>& others, int scale) {
  int h = 0;
  for (const Image& i : others)
    h = std::max(h, i.height);
  // Tallest image plus a gap above and below; with no images this is just 2*kGap*scale.
  return (h + 2 * kGap) * scale;
}

void OthersPanel(Sheet& sheet, const std::vector<Image>& others, int x0, int y0, int scale,
                 Rgb8 bg) {
  sheet.Rect(x0, y0, OthersWidth(others, scale), OthersHeight(others, scale), bg);
  int x = x0 + kGap * scale;
  for (const Image& i : others) {
    sheet.Blit(i, x, y0 + kGap * scale, scale);
    x += (i.width + kGap) * scale;
  }
}

}  // namespace

Image ContactSheet(const std::vector<Image>& sprites, const std::vector<Image>& others) {
  const int small_w = 2 * SpritePanelWidth(1);
  const int big_w = SpritePanelWidth(4);
  // The sheet is as wide as its widest row: 2*716 = 1432 at 1x, a 2864-wide 4x sprite panel, or
  // two 4x other-image panels.
  const int width = std::max({small_w, big_w, 2 * OthersWidth(others, 4)});
  const int height = SpritePanelHeight(1) + OthersHeight(others, 1) + 2 * SpritePanelHeight(4) +
                     OthersHeight(others, 4);
  Sheet sheet(width, height);
  // Mid grey shows wherever a row is narrower than the sheet.
  sheet.Rect(0, 0, width, height, Rgb8{128, 128, 128});
  int y = 0;
  SpritePanel(sheet, sprites, 0, y, 1, kLight);
  SpritePanel(sheet, sprites, SpritePanelWidth(1), y, 1, kDark);
  y += SpritePanelHeight(1);
  OthersPanel(sheet, others, 0, y, 1, kLight);
  OthersPanel(sheet, others, OthersWidth(others, 1), y, 1, kDark);
  y += OthersHeight(others, 1);
  SpritePanel(sheet, sprites, 0, y, 4, kLight);
  y += SpritePanelHeight(4);
  SpritePanel(sheet, sprites, 0, y, 4, kDark);
  y += SpritePanelHeight(4);
  OthersPanel(sheet, others, 0, y, 4, kLight);
  OthersPanel(sheet, others, OthersWidth(others, 4), y, 4, kDark);
  return sheet.Take();
}

}  // namespace artgen
