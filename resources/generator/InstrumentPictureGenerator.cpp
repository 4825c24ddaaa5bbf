// Draws the steel pan that lies behind the main page and writes it as an RGBA PNG.
//
// Usage: instrument_picture OUTPUT.png
//
// Everything is fixed (size, geometry, the texture seed and the zlib settings), so every run
// writes the same bytes; the committed resources/instrument.png is this program's output.
// The pan is the palette's light ink with the shading carried by alpha: over the dark editor
// background it reads as a faint metallic shape that the knobs above it stay clear of.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

constexpr int kWidth = 838;
constexpr int kHeight = 766;
constexpr int kSuper = 3; // samples per pixel along each axis

// The ink of the palette, and the brighter text ink the highlights lean towards.
constexpr double kInk[3] = { 235.0, 232.0, 225.0 };
constexpr double kHighlight[3] = { 242.0, 240.0, 234.0 };

// Alpha of a surface of lightness 1: the pan must stay quiet behind the controls.
constexpr double kMaxAlpha = 0.30;

// Geometry in pixels: the rim is an ellipse, the skirt a cylinder hanging below its front half.
constexpr double kCentreX = 419.0;
constexpr double kRimY = 318.0;
constexpr double kRimA = 396.0;
constexpr double kRimB = 246.0;
constexpr double kSkirtDepth = 92.0;
constexpr double kRimBand = 0.045;   // width of the rolled rim, in rim radii
constexpr double kBowlSink = 30.0;   // how far the middle of the playing surface sits below the rim plane

constexpr uint32_t kTextureSeed = 0x5eed7a1u;

struct NoteField
{
    double angle, radius, radialHalf, tangentialHalf;
};

struct Ring
{
    int count;
    double radius, radialHalf, tangentialFill, phase;
};

// A tenor pan's layout: twelve long outer fields, twelve in the middle, a small inner ring.
constexpr std::array<Ring, 3> kRings { {
    { 12, 0.765, 0.155, 0.86, 0.0 },
    { 12, 0.505, 0.100, 0.84, 0.5 },
    { 5, 0.235, 0.082, 0.70, 0.25 },
} };

std::vector<NoteField> makeNoteFields()
{
    std::vector<NoteField> notes;
    for (const auto& ring : kRings)
    {
        const double slot = 2.0 * M_PI / ring.count;
        for (int i = 0; i < ring.count; ++i)
        {
            const double angle = -M_PI / 2.0 + (i + ring.phase) * slot;
            const double tangential = 0.5 * slot * ring.radius * ring.tangentialFill;
            notes.push_back ({ angle, ring.radius, ring.radialHalf, tangential });
        }
    }
    return notes;
}

uint32_t xorshift (uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** Lattice values of a fixed-seed value noise, in -1..1. */
class Texture
{
public:
    static constexpr int kSize = 256;

    Texture()
    {
        uint32_t state = kTextureSeed;
        for (auto& v : values)
        {
            state = xorshift (state);
            v = (state >> 8) / double (1u << 24) * 2.0 - 1.0;
        }
    }

    double at (double x, double y) const
    {
        const double fx = std::floor (x), fy = std::floor (y);
        const int ix = int (fx), iy = int (fy);
        const double tx = smooth (x - fx), ty = smooth (y - fy);
        const double a = lattice (ix, iy), b = lattice (ix + 1, iy);
        const double c = lattice (ix, iy + 1), d = lattice (ix + 1, iy + 1);
        return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
    }

private:
    static double smooth (double t) { return t * t * (3.0 - 2.0 * t); }
    double lattice (int x, int y) const { return values[size_t (((y & (kSize - 1)) * kSize) + (x & (kSize - 1)))]; }

    std::vector<double> values = std::vector<double> (kSize * kSize);
};

double clamp01 (double v) { return std::min (std::max (v, 0.0), 1.0); }

double smoothstep (double e0, double e1, double x)
{
    const double t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

/** Lightness (0..1) and how far it leans to the highlight ink (0..1) of one sample. */
struct Shade
{
    double light = 0.0, coverage = 0.0, shine = 0.0;
};

class Pan
{
public:
    Shade sample (double x, double y) const
    {
        const double u = (x - kCentreX) / kRimA;
        const double vRim = (y - kRimY) / kRimB;
        const double rimR2 = u * u + vRim * vRim;

        if (rimR2 <= 1.0)
            return top (u, vRim, std::sqrt (rimR2), x, y);

        // The skirt: the cylinder's front, below the rim's lower half and above the same curve lowered.
        if (std::abs (u) < 1.0)
        {
            const double front = kRimY + kRimB * std::sqrt (1.0 - u * u);
            if (y > front && y < front + kSkirtDepth)
                return skirt (u, (y - front) / kSkirtDepth, x, y);
        }
        return {};
    }

private:
    Shade top (double u, double vRim, double r, double x, double y) const
    {
        Shade s;
        s.coverage = 1.0;
        const double grain = 0.02 * texture.at (x / 5.0, y / 5.0) + 0.015 * texture.at (x / 23.0 + 50.0, y / 23.0);

        if (r > 1.0 - kRimBand)
        {
            // The rolled rim: a bright crest along its middle, brightest where it faces the light.
            const double t = (r - (1.0 - kRimBand)) / kRimBand;
            const double crest = std::exp (-std::pow ((t - 0.45) / 0.28, 2.0));
            const double facing = 0.5 - 0.5 * (0.75 * vRim + 0.55 * u) / std::max (r, 1e-6);
            s.light = 0.34 + 0.58 * crest * (0.45 + 0.55 * facing) + grain;
            s.shine = 0.6 * crest * facing;
            return s;
        }

        // The playing surface sinks towards the middle; find the surface point under this pixel.
        const double v = surfaceV (u, y);
        const double rr = std::sqrt (u * u + v * v);
        const double inner = rr / (1.0 - kRimBand);

        // A concave dish lit from the upper left: the far wall catches the light, the near wall less.
        double light = 0.25 - 0.12 * v - 0.05 * u + 0.08 * rr * rr;
        light += 0.10 * smoothstep (0.7, 1.0, inner) * (-v - 0.2 * u); // inner wall just below the rim
        light -= 0.07 * smoothstep (0.88, 1.0, inner);                 // shadow line under the rim
        light += grain;

        const double fieldLight = noteFields (u, v, s.shine);
        s.light = light + fieldLight;
        return s;
    }

    double surfaceV (double u, double y) const
    {
        // y = kRimY + kRimB·v + kBowlSink·(1 − u² − v²), solved for v on the near root.
        const double c = y - kRimY - kBowlSink * (1.0 - u * u);
        const double disc = kRimB * kRimB - 4.0 * kBowlSink * c;
        return (kRimB - std::sqrt (std::max (disc, 0.0))) / (2.0 * kBowlSink);
    }

    double noteFields (double u, double v, double& shine) const
    {
        const double rr = std::sqrt (u * u + v * v);
        double sum = 0.0;
        for (const auto& n : notes)
        {
            if (std::abs (rr - n.radius) > n.radialHalf * 1.35)
                continue;
            const double cu = n.radius * std::cos (n.angle), cv = n.radius * std::sin (n.angle);
            const double du = u - cu, dv = v - cv;
            const double radial = (du * std::cos (n.angle) + dv * std::sin (n.angle)) / n.radialHalf;
            const double tangential = (-du * std::sin (n.angle) + dv * std::cos (n.angle)) / n.tangentialHalf;
            const double q = std::sqrt (radial * radial + tangential * tangential);
            if (q > 1.35)
                continue;

            // A soft groove around the field and a low dome inside it, lit from the upper left.
            const double groove = std::exp (-std::pow ((q - 1.0) / 0.09, 2.0));
            sum -= 0.085 * groove;
            if (q < 1.0)
            {
                const double dome = 1.0 - q * q;
                // Slope of the dome towards the light, in the surface's own directions.
                const double lu = -0.55, lv = -0.83;
                const double slope = -(radial * (std::cos (n.angle) * lu + std::sin (n.angle) * lv) / n.radialHalf
                                       + tangential * (-std::sin (n.angle) * lu + std::cos (n.angle) * lv) / n.tangentialHalf);
                sum += 0.045 * dome + 0.012 * slope * smoothstep (1.0, 0.55, q);
                const double spot = std::exp (-(std::pow (radial + 0.38 * (std::cos (n.angle) * lu + std::sin (n.angle) * lv) * -1.0, 2.0)
                                                 + std::pow (tangential + 0.38 * (-std::sin (n.angle) * lu + std::cos (n.angle) * lv) * -1.0, 2.0))
                                               / 0.12);
                sum += 0.10 * spot;
                shine = std::max (shine, 0.5 * spot);
            }
        }
        return sum;
    }

    Shade skirt (double u, double down, double x, double y) const
    {
        Shade s;
        // Fades out downwards so the shape rests on nothing.
        s.coverage = 1.0 - smoothstep (0.45, 1.0, down);
        // A metal cylinder lit from the left: a broad sheen left of centre, dark at the sides.
        const double nz = std::sqrt (std::max (1.0 - u * u, 0.0));
        const double band = std::exp (-std::pow ((u + 0.42) / 0.2, 2.0));
        const double streak = 0.015 * texture.at (x / 2.0, y / 40.0);
        double light = 0.12 + 0.16 * nz + 0.34 * band + streak;
        light += 0.28 * std::exp (-std::pow (down / 0.06, 2.0)); // the lip under the rim
        light -= 0.10 * down;
        s.light = light;
        s.shine = 0.5 * band;
        return s;
    }

    Texture texture;
    std::vector<NoteField> notes = makeNoteFields();
};

bool writePng (const char* path, const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> raw;
    raw.reserve (size_t (kHeight) * (kWidth * 4 + 1));
    for (int y = 0; y < kHeight; ++y)
    {
        raw.push_back (0); // no filter
        raw.insert (raw.end(), rgba.begin() + y * kWidth * 4, rgba.begin() + (y + 1) * kWidth * 4);
    }

    uLongf packedSize = compressBound (uLong (raw.size()));
    std::vector<uint8_t> packed (packedSize);
    if (compress2 (packed.data(), &packedSize, raw.data(), uLong (raw.size()), 9) != Z_OK)
        return false;
    packed.resize (packedSize);

    std::vector<uint8_t> file { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto put32 = [] (std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back (uint8_t (v >> shift));
    };
    const auto chunk = [&] (const char* type, const std::vector<uint8_t>& data) {
        put32 (file, uint32_t (data.size()));
        std::vector<uint8_t> body (type, type + 4);
        body.insert (body.end(), data.begin(), data.end());
        file.insert (file.end(), body.begin(), body.end());
        put32 (file, uint32_t (crc32 (0, body.data(), uInt (body.size()))));
    };

    std::vector<uint8_t> header;
    put32 (header, kWidth);
    put32 (header, kHeight);
    header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA, deflate, no interlace
    chunk ("IHDR", header);
    chunk ("IDAT", packed);
    chunk ("IEND", {});

    FILE* out = std::fopen (path, "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite (file.data(), 1, file.size(), out) == file.size();
    return std::fclose (out) == 0 && written;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }

    const Pan pan;
    std::vector<uint8_t> rgba (size_t (kWidth) * kHeight * 4);
    for (int py = 0; py < kHeight; ++py)
    {
        for (int px = 0; px < kWidth; ++px)
        {
            // Premultiplied sums over the pixel's samples, so edges blend cleanly.
            double alpha = 0.0, colour[3] = { 0.0, 0.0, 0.0 };
            for (int sy = 0; sy < kSuper; ++sy)
            {
                for (int sx = 0; sx < kSuper; ++sx)
                {
                    const double x = px + (sx + 0.5) / kSuper, y = py + (sy + 0.5) / kSuper;
                    const Shade s = pan.sample (x, y);
                    if (s.coverage <= 0.0)
                        continue;
                    const double a = clamp01 (s.light) * kMaxAlpha * s.coverage;
                    const double shine = clamp01 (s.shine);
                    alpha += a;
                    for (int c = 0; c < 3; ++c)
                        colour[c] += a * (kInk[c] + (kHighlight[c] - kInk[c]) * shine);
                }
            }
            const double samples = kSuper * kSuper;
            const double a = alpha / samples;
            uint8_t* out = &rgba[(size_t (py) * kWidth + px) * 4];
            const long quantised = std::lround (a * 255.0);
            out[3] = uint8_t (std::clamp (quantised, 0L, 255L));
            for (int c = 0; c < 3; ++c)
                out[c] = out[3] == 0 ? 0 : uint8_t (std::clamp (std::lround (colour[c] / alpha), 0L, 255L));
        }
    }

    if (! writePng (argv[1], rgba))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
