// The string kernels and block routines on every vector tier the processor has (forced
// through the core layer's control interface), beside the peer a user would otherwise
// call, at 64 B, 256 B, 4 KiB, 64 KiB and 1 MiB (the caseless compare also at 16 and 32 B,
// the block routines at 16 and 64 MiB): memchr, memrchr, memmem (32-byte needle), memcmp,
// strncasecmp, strcspn (4-byte set), u16string_view::find_first_of (12-unit set), ICU's UTF-8 <->
// UTF-16 (and simdutf when its amalgamation is built in; on ASCII, Cyrillic, CJK text and the
// Russian sample that KVO_BENCH_RU_CORPUS names), memcpy, memmove, memset. Names read
// <function>/<tier or peer>/<bytes>; compare bytes per second of rows of one size.
#include <benchmark/benchmark.h>
#include <string.h>
#include <strings.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_tiers.h"
#include "bench_util.h"
#include "core/kvocore_control.h"
#include "frame/block.h"
#include "kvochw7.h"

#ifdef KVO_HAVE_ICU
#include <unicode/ustring.h>
#endif
#ifdef KVO_HAVE_SIMDUTF
#include "simdutf.h"
#endif

namespace {

const std::vector<int64_t> kSizes = {64, 256, 4096, 65536, 1 << 20};
// The caseless compare also where its short kernel runs alone, below 64 bytes.
const std::vector<int64_t> kCaselessSizes = {16, 32, 64, 256, 4096, 65536, 1 << 20};
// The block routines also above the largest cache of most processors, where copies and
// forward moves stream.
const std::vector<int64_t> kBlockSizes = {64, 256, 4096, 65536, 1 << 20, 16 << 20, 64 << 20};

// Text of n bytes without `v`, ending (or starting) with it.
std::vector<uint8_t> TextWith(size_t n, uint8_t v, bool atEnd) {
    std::vector<uint8_t> t = BenchText(n);
    for (auto& c : t)
        if (c == v) c = 'a';
    t[atEnd ? n - 1 : 0] = v;
    return t;
}

// Cyrillic words (two-byte forms) with spaces: the non-Latin UTF-8 input.
std::vector<uint8_t> Cyrillic(size_t n) {
    std::vector<uint8_t> out;
    uint64_t s = 7;
    while (out.size() + 2 <= n) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        if (s % 7 == 0) {
            out.push_back(' ');
        } else {
            uint32_t cp = 0x430 + uint32_t(s >> 20) % 32;
            out.push_back(uint8_t(0xC0 | (cp >> 6)));
            out.push_back(uint8_t(0x80 | (cp & 0x3F)));
        }
    }
    while (out.size() < n) out.push_back(' ');
    return out;
}

// The Russian subtitle sample named by KVO_BENCH_RU_CORPUS (empty when unset or
// unreadable), repeated to n bytes, cut at a character start and padded with spaces.
std::vector<uint8_t> RussianSample(size_t n) {
    static const std::vector<uint8_t> corpus = CorpusNamedBy("KVO_BENCH_RU_CORPUS");
    std::vector<uint8_t> out;
    if (corpus.empty()) return out;
    for (size_t i = 0; i < n; ++i) out.push_back(corpus[i % corpus.size()]);
    size_t end = n;
    while (end > 0 && (out[end - 1] & 0xC0) == 0x80) --end;  // back to the last start
    if (end > 0 && out[end - 1] >= 0xC0) --end;              // that start, if not ASCII
    for (size_t i = end; i < n; ++i) out[i] = ' ';
    return out;
}

// Ideographs (three-byte forms) with now and then an ASCII space or newline and a
// three-byte comma or full stop: the CJK input.
std::vector<uint8_t> Ideographs(size_t n) {
    std::vector<uint8_t> out;
    uint64_t s = 11;
    while (out.size() + 3 <= n) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        uint32_t cp = 0x4E00 + uint32_t(s >> 24) % 0x5000;
        if (s % 13 == 0) {
            out.push_back(s % 3 == 0 ? '\n' : ' ');
            continue;
        }
        if (s % 11 == 0) cp = s % 2 ? 0x3001 : 0x3002;
        out.push_back(uint8_t(0xE0 | (cp >> 12)));
        out.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(uint8_t(0x80 | (cp & 0x3F)));
    }
    while (out.size() < n) out.push_back(' ');
    return out;
}

std::vector<uint16_t> Widened(const std::vector<uint8_t>& utf8) {
    std::vector<uint16_t> u(utf8.size() + 1);
    uint32_t sl = uint32_t(utf8.size()), dl = uint32_t(u.size());
    kvosConvertUTF_8u16u(utf8.data(), &sl, u.data(), &dl, 0);
    u.resize(dl);
    return u;
}

using Body = std::function<void(benchmark::State&, size_t)>;

void RegisterPeer(const std::string& fn, const char* peerName, const Body& peer,
                  const std::vector<int64_t>& sizes = kSizes) {
    for (int64_t size : sizes)
        benchmark::RegisterBenchmark(
            (fn + "/" + peerName + "/" + std::to_string(size)).c_str(),
            [peer, size](benchmark::State& state) {
                peer(state, size_t(size));
                state.SetBytesProcessed(int64_t(state.iterations()) * size);
            });
}

// One row per tier the processor has for `ours`, and one for the peer; per size the peer
// first and our tiers right after it, so that rows compared with each other run close
// together in time on a loaded machine.
void Register(const std::string& fn, const Body& ours, const char* peerName, const Body& peer,
              const std::vector<int64_t>& sizes = kSizes) {
    for (int64_t size : sizes) {
        if (peer) RegisterPeer(fn, peerName, peer, {size});
        for (const TierChoice& t : kTiers) {
            if (t.need && !ownGetFeature(t.need)) continue;
            const TierChoice* tier = &t;
            benchmark::RegisterBenchmark(
                (fn + "/" + t.name + "/" + std::to_string(size)).c_str(),
                [ours, tier, size](benchmark::State& state) {
                    ForcedTier forced(tier);
                    ours(state, size_t(size));
                    state.SetBytesProcessed(int64_t(state.iterations()) * size);
                });
        }
    }
}

void RegisterSearch() {
    Register(
        "FindC_8u",
        [](benchmark::State& st, size_t n) {
            auto t = TextWith(n, 'z', true);
            for (auto _ : st) {
                int32_t i;
                kvosFindC_8u(t.data(), int32_t(n), 'z', &i);
                benchmark::DoNotOptimize(i);
            }
        },
        "memchr",
        [](benchmark::State& st, size_t n) {
            auto t = TextWith(n, 'z', true);
            for (auto _ : st) benchmark::DoNotOptimize(memchr(t.data(), 'z', n));
        });
    Register(
        "FindRevC_8u",
        [](benchmark::State& st, size_t n) {
            auto t = TextWith(n, 'z', false);
            for (auto _ : st) {
                int32_t i;
                kvosFindRevC_8u(t.data(), int32_t(n), 'z', &i);
                benchmark::DoNotOptimize(i);
            }
        },
        "memrchr",
        [](benchmark::State& st, size_t n) {
            auto t = TextWith(n, 'z', false);
            for (auto _ : st) benchmark::DoNotOptimize(memrchr(t.data(), 'z', n));
        });
    // A 32-byte needle at the end of the text.
    auto needleText = [](size_t n) {
        auto t = BenchText(n, 3);
        for (size_t k = 0; k < 32; ++k) t[n - 32 + k] = uint8_t('A' + k % 26);
        return t;
    };
    Register(
        "Find_8u_32",
        [needleText](benchmark::State& st, size_t n) {
            auto t = needleText(n);
            std::vector<uint8_t> p(t.end() - 32, t.end());
            for (auto _ : st) {
                int32_t i;
                kvosFind_8u(t.data(), int32_t(n), p.data(), 32, &i);
                benchmark::DoNotOptimize(i);
            }
        },
        "memmem",
        [needleText](benchmark::State& st, size_t n) {
            auto t = needleText(n);
            std::vector<uint8_t> p(t.end() - 32, t.end());
            for (auto _ : st) benchmark::DoNotOptimize(memmem(t.data(), n, p.data(), 32));
        });
    // A set of four bytes found only in the last byte.
    Register(
        "FindCAny_8u_4",
        [](benchmark::State& st, size_t n) {
            auto t = TextWith(n, '#', true);
            const uint8_t set[] = {'#', '$', '%', '&'};
            for (auto _ : st) {
                int32_t i;
                kvosFindCAny_8u(t.data(), int32_t(n), set, 4, &i);
                benchmark::DoNotOptimize(i);
            }
        },
        "strcspn",
        [](benchmark::State& st, size_t n) {
            auto t = TextWith(n, '#', true);
            t.push_back(0);
            for (auto _ : st)
                benchmark::DoNotOptimize(strcspn(reinterpret_cast<const char*>(t.data()), "#$%&"));
        });
}

// UTF-16 text (letters moved to the Cyrillic block) and a 12-unit set of Greek and
// punctuation units found only in the last unit; sizes are bytes.
void RegisterUnitSet() {
    static const uint16_t kSet[] = {0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396,
                                    0x0397, 0x0398, 0x2013, 0x2014, 0x2018, 0x2019};
    auto text = [](size_t bytes) {
        std::vector<uint16_t> u(bytes / 2);
        std::vector<uint8_t> t = BenchText(u.size());
        for (size_t i = 0; i < u.size(); ++i) u[i] = uint16_t(0x0400 + t[i]);
        u.back() = kSet[11];
        return u;
    };
    Register(
        "FindCAny_16u_12",
        [text](benchmark::State& st, size_t n) {
            auto u = text(n);
            for (auto _ : st) {
                int32_t i;
                kvosFindCAny_16u(u.data(), int32_t(u.size()), kSet, 12, &i);
                benchmark::DoNotOptimize(i);
            }
        },
        "u16string_view",
        [text](benchmark::State& st, size_t n) {
            auto u = text(n);
            std::u16string_view s(reinterpret_cast<const char16_t*>(u.data()), u.size());
            std::u16string_view set(reinterpret_cast<const char16_t*>(kSet), 12);
            for (auto _ : st) {
                benchmark::DoNotOptimize(s);
                benchmark::DoNotOptimize(s.find_first_of(set));
            }
        });
}

void RegisterCompare() {
    auto pair = [](size_t n, bool flipCase) {
        auto a = BenchText(n, 5);
        auto b = a;
        if (flipCase)
            for (auto& c : b)
                if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
        b[n - 1] = uint8_t(b[n - 1] + 1);  // the only difference, in the last byte
        return std::make_pair(a, b);
    };
    Register(
        "Compare_8u",
        [pair](benchmark::State& st, size_t n) {
            auto ab = pair(n, false);
            for (auto _ : st) {
                int32_t r;
                kvosCompare_8u(ab.first.data(), ab.second.data(), int32_t(n), &r);
                benchmark::DoNotOptimize(r);
            }
        },
        "memcmp",
        [pair](benchmark::State& st, size_t n) {
            auto ab = pair(n, false);
            for (auto _ : st)
                benchmark::DoNotOptimize(memcmp(ab.first.data(), ab.second.data(), n));
        });
    Register(
        "Equal_8u",
        [pair](benchmark::State& st, size_t n) {
            auto ab = pair(n, false);
            for (auto _ : st) {
                int32_t r;
                kvosEqual_8u(ab.first.data(), ab.second.data(), int32_t(n), &r);
                benchmark::DoNotOptimize(r);
            }
        },
        "memcmp", nullptr);
    Register(
        "CompareIgnoreCaseLatin_8u",
        [pair](benchmark::State& st, size_t n) {
            auto ab = pair(n, true);
            for (auto _ : st) {
                int32_t r;
                kvosCompareIgnoreCaseLatin_8u(ab.first.data(), ab.second.data(), int32_t(n), &r);
                benchmark::DoNotOptimize(r);
            }
        },
        "strncasecmp",
        [pair](benchmark::State& st, size_t n) {
            auto ab = pair(n, true);
            const char* a = reinterpret_cast<const char*>(ab.first.data());
            const char* b = reinterpret_cast<const char*>(ab.second.data());
            for (auto _ : st) benchmark::DoNotOptimize(strncasecmp(a, b, n));
        },
        kCaselessSizes);
}

void RegisterUtf() {
    // ASCII, generated Cyrillic, the Russian sample (when named), generated CJK.
    for (int kind = 0; kind < 4; ++kind) {
        if (kind == 2 && RussianSample(1).empty()) continue;
        auto text = [kind](size_t n) {
            return kind == 0   ? BenchText(n, 9)
                   : kind == 1 ? Cyrillic(n)
                   : kind == 2 ? RussianSample(n)
                               : Ideographs(n);
        };
        static const char* const kSuffix[] = {"_ascii", "_ru", "_rusub", "_cjk"};
        const std::string suffix = kSuffix[kind];
        Body icu8 = nullptr, icu16 = nullptr;
#ifdef KVO_HAVE_ICU
        icu8 = [text](benchmark::State& st, size_t n) {
            auto s = text(n);
            std::vector<UChar> d(n + 1);
            for (auto _ : st) {
                int32_t len = 0;
                UErrorCode e = U_ZERO_ERROR;
                u_strFromUTF8(d.data(), int32_t(d.size()), &len,
                              reinterpret_cast<const char*>(s.data()), int32_t(n), &e);
                benchmark::DoNotOptimize(len);
            }
        };
        icu16 = [text](benchmark::State& st, size_t n) {
            auto u = Widened(text(n));
            std::vector<char> d(n + 4);
            for (auto _ : st) {
                int32_t len = 0;
                UErrorCode e = U_ZERO_ERROR;
                u_strToUTF8(d.data(), int32_t(d.size()), &len,
                            reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), &e);
                benchmark::DoNotOptimize(len);
            }
        };
#endif
        // Sizes are UTF-8 bytes in both directions.
        Register(
            "ConvertUTF_8u16u" + suffix,
            [text](benchmark::State& st, size_t n) {
                auto s = text(n);
                std::vector<uint16_t> d(n + 1);
                for (auto _ : st) {
                    uint32_t sl = uint32_t(n), dl = uint32_t(d.size());
                    kvosConvertUTF_8u16u(s.data(), &sl, d.data(), &dl, 0);
                    benchmark::DoNotOptimize(dl);
                }
            },
            "icu", icu8);
        Register(
            "ConvertUTF_16u8u" + suffix,
            [text](benchmark::State& st, size_t n) {
                auto u = Widened(text(n));
                std::vector<uint8_t> d(n + 4);
                for (auto _ : st) {
                    uint32_t sl = uint32_t(u.size()), dl = uint32_t(d.size());
                    kvosConvertUTF_16u8u(u.data(), &sl, d.data(), &dl, 0);
                    benchmark::DoNotOptimize(dl);
                }
            },
            "icu", icu16);
#ifdef KVO_HAVE_SIMDUTF
        RegisterPeer("ConvertUTF_8u16u" + suffix, "simdutf",
                     [text](benchmark::State& st, size_t n) {
                         auto s = text(n);
                         std::vector<char16_t> d(n + 1);
                         for (auto _ : st)
                             benchmark::DoNotOptimize(simdutf::convert_utf8_to_utf16le(
                                 reinterpret_cast<const char*>(s.data()), n, d.data()));
                     });
        RegisterPeer("ConvertUTF_16u8u" + suffix, "simdutf",
                     [text](benchmark::State& st, size_t n) {
                         auto u = Widened(text(n));
                         std::vector<char> d(n + 4);
                         for (auto _ : st)
                             benchmark::DoNotOptimize(simdutf::convert_utf16le_to_utf8(
                                 reinterpret_cast<const char16_t*>(u.data()), u.size(), d.data()));
                     });
#endif
    }
}

void RegisterBlocks() {
    Register(
        "CopyBytes",
        [](benchmark::State& st, size_t n) {
            std::vector<uint8_t> s = BenchText(n), d(n);
            for (auto _ : st) {
                CopyBytes(s.data(), d.data(), int32_t(n));
                benchmark::ClobberMemory();
            }
        },
        "memcpy",
        [](benchmark::State& st, size_t n) {
            std::vector<uint8_t> s = BenchText(n), d(n);
            for (auto _ : st) {
                memcpy(d.data(), s.data(), n);
                benchmark::ClobberMemory();
            }
        },
        kBlockSizes);
    // Moves by 8 bytes up inside one buffer.
    Register(
        "MoveBytes",
        [](benchmark::State& st, size_t n) {
            std::vector<uint8_t> b(n + 8);
            for (auto _ : st) {
                MoveBytes(b.data(), b.data() + 8, int32_t(n));
                benchmark::ClobberMemory();
            }
        },
        "memmove",
        [](benchmark::State& st, size_t n) {
            std::vector<uint8_t> b(n + 8);
            for (auto _ : st) {
                memmove(b.data() + 8, b.data(), n);
                benchmark::ClobberMemory();
            }
        },
        kBlockSizes);
    Register(
        "ZeroBytes",
        [](benchmark::State& st, size_t n) {
            std::vector<uint8_t> d(n);
            for (auto _ : st) {
                ZeroBytes(d.data(), int32_t(n));
                benchmark::ClobberMemory();
            }
        },
        "memset",
        [](benchmark::State& st, size_t n) {
            std::vector<uint8_t> d(n);
            for (auto _ : st) {
                memset(d.data(), 0, n);
                benchmark::ClobberMemory();
            }
        },
        kBlockSizes);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterSearch();
    RegisterCompare();
    RegisterUnitSet();
    RegisterUtf();
    RegisterBlocks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
