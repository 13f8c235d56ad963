// Compares two decodings of the same audio (interleaved signed 16-bit little-endian PCM) in
// windows of one MP3 frame and prints how far apart they are, in dB below full scale: the median
// window of the file, and the worst window within each seam region and elsewhere.
//
// Usage: quenby-seam-diff REFERENCE.raw OTHER.raw CHANNELS [FROM:TO]...
//        (FROM:TO: a seam region, in samples per channel; the files may be pipes)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kWindow = 1152;

// Reads one window of samples; fewer at the end.
std::size_t readWindow(std::FILE* file, std::vector<std::int16_t>& samples) {
    unsigned char bytes[2];
    std::size_t count = 0;
    for (; count < samples.size() && std::fread(bytes, 1, 2, file) == 2; ++count)
        samples[count] = std::int16_t(bytes[0] | (bytes[1] << 8));
    return count;
}

double decibels(double rms) {
    return rms > 0 ? 20 * std::log10(rms / 32768.0) : -200.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s REFERENCE.raw OTHER.raw CHANNELS [FROM:TO]...\n", argv[0]);
        return 2;
    }
    std::FILE* fileA = std::fopen(argv[1], "rb");
    std::FILE* fileB = std::fopen(argv[2], "rb");
    if (!fileA || !fileB) {
        std::fprintf(stderr, "cannot read the decodings\n");
        return 2;
    }
    const std::size_t channels = std::size_t(std::atoi(argv[3]));
    std::vector<std::int16_t> a(kWindow * channels);
    std::vector<std::int16_t> b(kWindow * channels);
    std::vector<double> windows; // dB of each window's difference
    std::size_t lengthA = 0;
    std::size_t lengthB = 0;
    for (;;) {
        const std::size_t gotA = readWindow(fileA, a);
        const std::size_t gotB = readWindow(fileB, b);
        lengthA += gotA;
        lengthB += gotB;
        if (gotA < a.size() || gotB < b.size())
            break;
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double d = double(a[i]) - double(b[i]);
            sum += d * d;
        }
        windows.push_back(decibels(std::sqrt(sum / double(a.size()))));
    }
    // The rest of the longer one.
    while (readWindow(fileA, a) > 0)
        lengthA += a.size();
    while (readWindow(fileB, b) > 0)
        lengthB += b.size();
    std::printf("length: %zu and %zu samples per channel%s\n", lengthA / channels,
                lengthB / channels, lengthA == lengthB ? " (equal)" : " (DIFFERENT)");
    if (windows.empty())
        return 1;
    std::vector<bool> inSeam(windows.size(), false);
    double worstSeam = -200;
    for (int i = 4; i < argc; ++i) {
        const std::string region = argv[i];
        const std::size_t colon = region.find(':');
        const std::size_t from = std::size_t(std::stoull(region.substr(0, colon))) / kWindow;
        const std::size_t to = std::min<std::size_t>(
            windows.size(), std::stoull(region.substr(colon + 1)) / kWindow + 1);
        double worst = -200;
        for (std::size_t w = from; w < to; ++w) {
            inSeam[w] = true;
            worst = std::max(worst, windows[w]);
        }
        std::printf("seam %d (%s): worst window %.1f dB\n", i - 3, argv[i], worst);
        worstSeam = std::max(worstSeam, worst);
    }
    std::vector<double> sorted = windows;
    std::sort(sorted.begin(), sorted.end());
    double worstElsewhere = -200;
    for (std::size_t w = 0; w < windows.size(); ++w)
        if (!inSeam[w])
            worstElsewhere = std::max(worstElsewhere, windows[w]);
    std::printf("difference per frame window: median %.1f dB, 99th percentile %.1f dB, worst "
                "away from seams %.1f dB, worst at a seam %.1f dB (-200: identical)\n",
                sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], worstElsewhere,
                worstSeam);
    return 0;
}
