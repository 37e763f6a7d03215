/*
 * Builds a PNG in memory: the signature, then IHDR, a tEXt "Software" chunk, an iTXt XMP chunk
 * only when one is given, one IDAT and IEND. Pixel rows are filtered by a fixed per-row choice and
 * deflated with zlib. XmpPacket derives its document and instance ids from the key alone through
 * FNV-1a, so one key always yields the same packet.
 */
#include "png_file.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace artgen {
namespace {

// Most significant byte first, the byte order of every PNG integer.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Only the four type characters are written; the fifth slot is the literal's terminating NUL.
void PutChunk(std::vector<std::uint8_t>& out, const char type[5],
              const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the length, which is why `start` is taken after the
  // length is written.
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<std::uint32_t>(crc));
}

// Returns whichever of left (a), up (b) or upper-left (c) is nearest to a + b - c, ties going in
// that order. Example: a=10, b=20, c=12 gives p=18, distances 8, 2 and 6, so b.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Each row gets the filter whose output has the smallest sum of absolute values, the usual
// heuristic; it is fixed here so the files never change with a library upgrade.
std::vector<std::uint8_t> FilterRows(int width, int height, const std::vector<std::uint8_t>& px) {
  const int stride = width * 4;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(height) * (stride + 1));
  std::vector<std::uint8_t> zero(stride, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = px.data() + static_cast<std::size_t>(y) * stride;
    // The first row predicts from a row of zeros, as PNG defines for a missing row above.
    const std::uint8_t* up = y > 0 ? row - stride : zero.data();
    std::array<std::vector<std::uint8_t>, 5> cand;
    int best = 0;
    long best_sum = -1;
    for (int f = 0; f < 5; ++f) {
      cand[f].resize(stride);
      long sum = 0;
      for (int i = 0; i < stride; ++i) {
        // With four bytes per pixel, the left neighbour of a channel is the same channel four
        // bytes back, zero for the first pixel.
        const int a = i >= 4 ? row[i - 4] : 0;
        const int b = up[i];
        const int c = i >= 4 ? up[i - 4] : 0;
        int pred = 0;
        switch (f) {
          case 1:
            pred = a;
            break;
          case 2:
            pred = b;
            break;
          case 3:
            pred = (a + b) / 2;
            break;
          case 4:
            pred = Paeth(a, b, c);
            break;
          default:
            break;
        }
        // The difference wraps modulo 256, as the decoder adds it back modulo 256.
        const auto v = static_cast<std::uint8_t>(row[i] - pred);
        cand[f][i] = v;
        // Bytes are scored as signed magnitudes: 250 counts as 6, 3 as 3.
        sum += v < 128 ? v : 256 - v;
      }
      // Strict comparison keeps the lowest-numbered filter on a tie.
      if (best_sum < 0 || sum < best_sum) {
        best_sum = sum;
        best = f;
      }
    }
    // Each output row is its filter-type byte followed by the filtered bytes.
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), cand[best].begin(), cand[best].end());
  }
  return out;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw) {
  z_stream zs{};
  // Level 9 with a 15-bit window gives a zlib-wrapped stream, as IDAT requires.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  // deflateBound sizes the buffer so one Z_FINISH call can finish the stream; anything else is
  // reported as a failure after the state is freed.
  std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(raw.size())));
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
  return out;
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

std::uint64_t Fnv1a(const std::string& s, std::uint64_t h) {
  for (unsigned char c : s) {
    h ^= c;
    // 64-bit FNV-1a: xor each byte in, then multiply by the FNV prime.
    h *= 0x100000001B3ull;
  }
  return h;
}

// A UUID-shaped identifier that depends only on `key`.
std::string StableId(const std::string& key) {
  const std::uint64_t a = Fnv1a(key, 0xCBF29CE484222325ull);
  // The second hash runs over a different string from a different start, so the last two groups do
  // not repeat the first three.
  const std::uint64_t b = Fnv1a(key + "#", a ^ 0x9E3779B97F4A7C15ull);
  char buf[40];
  // Groups of 8, 4, 4, 4 and 12 hex digits: three from `a`, then the top 16 and low 48 bits of
  // `b`.
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return buf;
}

// A writable XMP packet carries whitespace after the metadata so that an editor can
// change it in place; image editors commonly leave a little under a kilobyte.
std::string XmpPadding() {
  std::string pad;
  // Eight lines of 99 spaces and a newline: 800 bytes of padding.
  for (int line = 0; line < 8; ++line)
    pad += std::string(99, ' ') + "\n";
  return pad;
}

}  // namespace

std::string XmpPacket(const std::string& tool, const std::string& key) {
  // Different prefixes make the document and instance ids differ for the same key.
  const std::string doc = StableId("document:" + key);
  const std::string inst = StableId("instance:" + key);
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\"\n"
         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
         "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
         "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "   xmp:CreatorTool=\"" +
         tool +
         "\"\n"
         "   xmpMM:DocumentID=\"xmp.did:" +
         doc +
         "\"\n"
         "   xmpMM:InstanceID=\"xmp.iid:" +
         inst +
         "\"\n"
         "   xmpMM:OriginalDocumentID=\"xmp.did:" +
         doc +
         "\">\n"
         "   <dc:title>\n"
         "    <rdf:Alt>\n"
         "     <rdf:li xml:lang=\"x-default\">" +
         key +
         "</rdf:li>\n"
         "    </rdf:Alt>\n"
         "   </dc:title>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n" +
         XmpPadding() + "<?xpacket end=\"w\"?>";
}

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba,
                                    const PngMetadata& meta) {
  // The buffer must hold exactly four bytes for every pixel; any other size is rejected before
  // encoding.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
    throw std::invalid_argument("EncodePng: pixel buffer does not match the size");
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<std::uint8_t> ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(width));
  Put32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, adaptive filters, no interlace
  PutChunk(out, "IHDR", ihdr);

  std::vector<std::uint8_t> text = Bytes("Software");
  // tEXt is keyword, NUL, then the text with no terminator; it is written even when the text is
  // empty.
  text.push_back(0);
  const std::vector<std::uint8_t> software = Bytes(meta.software);
  text.insert(text.end(), software.begin(), software.end());
  PutChunk(out, "tEXt", text);

  if (!meta.xmp.empty()) {
    // keyword, NUL, compression flag 0, method 0, empty language tag, empty translated keyword.
    std::vector<std::uint8_t> itxt = Bytes("XML:com.adobe.xmp");
    itxt.insert(itxt.end(), {0, 0, 0, 0, 0});
    const std::vector<std::uint8_t> xmp = Bytes(meta.xmp);
    itxt.insert(itxt.end(), xmp.begin(), xmp.end());
    PutChunk(out, "iTXt", itxt);
  }

  // All pixel data goes into a single IDAT chunk.
  PutChunk(out, "IDAT", Deflate(FilterRows(width, height, rgba)));
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace artgen
