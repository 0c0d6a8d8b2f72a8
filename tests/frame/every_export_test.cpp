// Every export run with its largest working areas on a thread with a 64 KiB stack, and
// every 16-bit export on strings at odd addresses: both must give the records the main
// thread gives at even addresses. Run under the asan preset, the odd-address case also
// catches any 16-bit access through a misaligned pointer. The same records again with
// each vector tier forced.
#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tiers.h"
#include "kvochw7.h"

namespace {

// Inputs of one run, in byte arenas whose strings start `offset` bytes into the arena.
class ExportRun {
  public:
    // The offset shifts the start of each string in its arena. It must stay within the 64 spare
    // bytes that Text() allocates, or the last elements would run past the end.
    explicit ExportRun(size_t offset) : offset_(offset) {}
    // A fresh string of n elements filled by fill(i), at the run's offset.
    template <typename T>
    T* Text(size_t n, const std::function<T(size_t)>& fill) {
        // Each string gets its own zeroed arena, 64 bytes longer than its elements need. When
        // arenas_ grows, the inner vectors are moved and keep their heap blocks, so pointers
        // returned earlier stay valid until the run is destroyed.
        arenas_.emplace_back(n * sizeof(T) + 64, 0);
        T* p = reinterpret_cast<T*>(arenas_.back().data() + offset_);
        for (size_t i = 0; i < n; ++i) {
            T v = fill(i);
            // With an odd offset p is misaligned for a 16-bit T, so the element is stored with
            // memcpy at a byte address; p[i] = v would be undefined there.
            memcpy(reinterpret_cast<uint8_t*>(p) + i * sizeof(T), &v, sizeof(T));
        }
        return p;
    }
    template <typename T>
    T* Zeros(size_t n) {
        return Text<T>(n, [](size_t) { return T(0); });
    }
    // Appends what the caller wants compared: a status (counted when negative: every
    // call here has valid arguments), a number, bytes.
    void Check(Status s) {
        // Positive statuses go into the digest but do not count as failures.
        Note(s);
        failures_ += s < 0;
    }
    // The comma keeps neighbouring numbers apart: 1 then 23 gives "1,23,", while 12 then 3 gives
    // "12,3,".
    void Note(int64_t v) { digest_ += std::to_string(v) + ","; }
    // Copies the raw bytes at once, so a buffer may be overwritten by the next call after it has
    // been recorded. The case conversions alone add about 1.4 million bytes to one digest.
    void Bytes(const void* p, size_t n) {
        digest_.append(static_cast<const char*>(p), n);
        digest_ += "|";
    }
    const std::string& digest() const { return digest_; }
    int failures() const { return failures_; }

  private:
    size_t offset_;
    std::vector<std::vector<uint8_t>> arenas_;
    std::string digest_;
    int failures_ = 0;
};

const size_t kLong = 70000;  // past every table threshold of the set searches

// Repeats every 16 bytes, with the blank at index 10 and the newline at 15; the literal's
// terminating zero is never reached.
uint8_t Byte(size_t i) {
    return uint8_t("abcdefghij klmn\n"[i % 16]);
}
// 7 and 300 share no factor, so any 300 consecutive units are all different and cover 0x400 to
// 0x52B. Unit(299), for example, is 0x400 + 2093 % 300 = 0x525, and it first appears at index 299.
uint16_t Unit(size_t i) {
    return uint16_t(0x400 + (i * 7) % 300);
}

// No expected results are written down here: the tests only compare the digests of whole runs. A
// new call therefore needs just valid arguments and a record of its status and output. bd and ud
// are reused throughout, and some calls take as input what earlier ones left there.
void StringExports(ExportRun& r) {
    const uint8_t* b = r.Text<uint8_t>(kLong, Byte);
    // Differs from b only at index 60000, where b has 'a' (60000 % 16 is 0) and this has 'b', so a
    // comparison has to get far into the string to see it.
    const uint8_t* b2 = r.Text<uint8_t>(kLong, [](size_t i) { return Byte(i + (i == 60000)); });
    const uint16_t* u = r.Text<uint16_t>(kLong, Unit);
    const uint16_t* u2 = r.Text<uint16_t>(kLong, [](size_t i) { return Unit(i + (i == 60000)); });
    int32_t n = int32_t(kLong);
    int32_t out = 0;
    uint32_t h = 0;
    // The comma operator finishes the call before out is read. As two arguments of one function
    // they would have no fixed order.
    r.Check(kvosCompare_8u(b, b2, n, &out)), r.Note(out);
    r.Check(kvosCompare_16u(u, u2, n, &out)), r.Note(out);
    r.Check(kvosCompareIgnoreCaseLatin_8u(b, b2, n, &out)), r.Note(out);
    r.Check(kvosCompareIgnoreCaseLatin_16u(u, u2, n, &out)), r.Note(out);
    r.Check(kvosCompareIgnoreCase_16u(u, u2, n, &out)), r.Note(out);
    r.Check(kvosEqual_8u(b, b2, n, &out)), r.Note(out);
    r.Check(kvosEqual_16u(u, u2, n, &out)), r.Note(out);

    r.Check(kvosFindC_8u(b, n, '\n', &out)), r.Note(out);
    r.Check(kvosFindC_16u(u, n, Unit(299), &out)), r.Note(out);
    r.Check(kvosFindRevC_8u(b, n, 'a', &out)), r.Note(out);
    r.Check(kvosFindRevC_16u(u, n, Unit(5), &out)), r.Note(out);
    // The pattern is a piece of the text itself, so it recurs with the text's period: every 16
    // bytes here, first at 3 and last at 69955, and every 300 units in the 16-bit text, last at
    // 69903.
    r.Check(kvosFind_8u(b, n, b + 3, 40, &out)), r.Note(out);
    r.Check(kvosFind_16u(u, n, u + 3, 40, &out)), r.Note(out);
    r.Check(kvosFindRev_8u(b, n, b + 3, 40, &out)), r.Note(out);
    r.Check(kvosFindRev_16u(u, n, u + 3, 40, &out)), r.Note(out);
    // 299 characters and the terminator, which is the only zero because Byte() never yields one.
    // The pattern bz + 290 used below is the 9-character tail sharing that terminator; those bytes
    // also occur earlier, from index 2, while the 16-bit tail occurs only at 290.
    const uint8_t* bz =
        r.Text<uint8_t>(300, [](size_t i) { return uint8_t(i < 299 ? Byte(i) : 0); });
    const uint16_t* uz =
        r.Text<uint16_t>(300, [](size_t i) { return uint16_t(i < 299 ? Unit(i) : 0); });
    r.Check(kvosFindC_Z_8u(bz, 'n', &out)), r.Note(out);
    r.Check(kvosFindC_Z_16u(uz, Unit(9), &out)), r.Note(out);
    r.Check(kvosFind_Z_8u(bz, bz + 290, &out)), r.Note(out);
    r.Check(kvosFind_Z_16u(uz, uz + 290, &out)), r.Note(out);

    // Sets of every working-area shape: small, flag table, prepared vectors, beyond.
    for (int32_t setLen : {3, 12, 41, 200, 4097}) {
        // The values 200 to 249 do not occur in b, and those from 0x2000 up do not occur in u, so
        // no search can stop early at a hit. Sets longer than 50 bytes hold duplicates.
        const uint8_t* bs =
            r.Text<uint8_t>(size_t(setLen), [](size_t i) { return uint8_t(200 + i % 50); });
        const uint16_t* us =
            r.Text<uint16_t>(size_t(setLen), [](size_t i) { return uint16_t(0x2000 + i); });
        for (int32_t len : {5000, n}) {
            r.Check(kvosFindCAny_8u(b, len, bs, setLen, &out)), r.Note(out);
            r.Check(kvosFindRevCAny_8u(b, len, bs, setLen, &out)), r.Note(out);
            r.Check(kvosFindCAny_16u(u, len, us, setLen, &out)), r.Note(out);
            r.Check(kvosFindRevCAny_16u(u, len, us, setLen, &out)), r.Note(out);
        }
    }

    uint8_t* bd = r.Zeros<uint8_t>(2 * kLong + 2);
    uint16_t* ud = r.Zeros<uint16_t>(2 * kLong + 2);
    for (auto f : {kvosLowercaseLatin_8u, kvosUppercaseLatin_8u})
        r.Note(f(b, bd, n)), r.Bytes(bd, kLong);
    for (auto f :
         {kvosLowercaseLatin_16u, kvosUppercaseLatin_16u, kvosLowercase_16u, kvosUppercase_16u})
        r.Note(f(u, ud, n)), r.Bytes(ud, 2 * kLong);
    // The in-place forms start from what the last call above left in bd, and each one works on the
    // result of the one before it.
    for (auto f : {kvosLowercaseLatin_8u_I, kvosUppercaseLatin_8u_I})
        r.Note(f(bd, n)), r.Bytes(bd, kLong);
    for (auto f : {kvosLowercaseLatin_16u_I, kvosUppercaseLatin_16u_I, kvosLowercase_16u_I,
                   kvosUppercase_16u_I})
        r.Note(f(ud, n)), r.Bytes(ud, 2 * kLong);

    const uint8_t* bl[2] = {b, b2};
    const uint16_t* ul[2] = {u, u2};
    const int32_t lens[2] = {1000, 777};
    r.Check(kvosConcat_8u(b, 1000, b2, 777, bd)), r.Bytes(bd, 1777);
    r.Check(kvosConcat_16u(u, 1000, u2, 777, ud)), r.Bytes(ud, 2 * 1777);
    r.Check(kvosConcat_8u_D2L(bl, lens, 2, bd)), r.Bytes(bd, 1777);
    r.Check(kvosConcat_16u_D2L(ul, lens, 2, ud)), r.Bytes(ud, 2 * 1777);
    // One separator between the two pieces: 1000 + 1 + 777 = 1778 elements.
    r.Check(kvosConcatC_8u_D2L(bl, lens, 2, '-', bd)), r.Bytes(bd, 1778);
    r.Check(kvosConcatC_16u_D2L(ul, lens, 2, 0x2D, ud)), r.Bytes(ud, 2 * 1778);

    uint8_t* bparts[4];
    uint16_t* uparts[4];
    // Both are passed in as room, four pieces of 40 elements, and read back as results, which is
    // why they are set again before the second split.
    int32_t partLens[4], parts = 4;
    for (int k = 0; k < 4; ++k) {
        bparts[k] = r.Zeros<uint8_t>(40);
        uparts[k] = r.Zeros<uint16_t>(40);
    }
    for (int k = 0; k < 4; ++k) partLens[k] = 40;
    // The first 100 bytes have blanks at 10, 26, 42, 58, 74 and 90, which makes seven pieces for
    // four places. The 16-bit text has its separator only at 20, leaving 79 units for a piece with
    // room for 40. Check() accepts a positive status for either.
    r.Check(kvosSplitC_8u_D2L(b, 100, ' ', bparts, partLens, &parts)), r.Note(parts);
    for (int k = 0; k < parts; ++k) r.Bytes(bparts[k], size_t(partLens[k]));
    parts = 4;
    for (int k = 0; k < 4; ++k) partLens[k] = 40;
    r.Check(kvosSplitC_16u_D2L(u, 100, Unit(20), uparts, partLens, &parts)), r.Note(parts);
    for (int k = 0; k < parts; ++k) r.Bytes(uparts[k], 2 * size_t(partLens[k]));

    int32_t len = 5000;
    r.Check(kvosInsert_8u(b, 5000, b2, 300, bd, 17)), r.Bytes(bd, 5300);
    r.Check(kvosInsert_16u(u, 5000, u2, 300, ud, 17)), r.Bytes(ud, 2 * 5300);
    r.Check(kvosInsert_8u_I(b2, 300, bd, &len, 3)), r.Note(len), r.Bytes(bd, size_t(len));
    len = 5000;
    r.Check(kvosInsert_16u_I(u2, 300, ud, &len, 3)), r.Note(len), r.Bytes(ud, 2 * size_t(len));
    r.Check(kvosRemove_8u(b, 5000, bd, 33, 900)), r.Bytes(bd, 4100);
    r.Check(kvosRemove_16u(u, 5000, ud, 33, 900)), r.Bytes(ud, 2 * 4100);
    len = 5000;
    // The length of 5000 reaches past the 4100 bytes recorded from the previous removal, so the
    // input includes what still earlier calls left in bd.
    r.Check(kvosRemove_8u_I(bd, &len, 5, 50)), r.Note(len), r.Bytes(bd, size_t(len));
    len = 5000;
    r.Check(kvosRemove_16u_I(ud, &len, 5, 50)), r.Note(len), r.Bytes(ud, 2 * size_t(len));
    r.Check(kvosReplaceC_8u(b, bd, n, 'a', 'A')), r.Bytes(bd, kLong);
    r.Check(kvosReplaceC_16u(u, ud, n, Unit(3), 0x41)), r.Bytes(ud, 2 * kLong);

    // Four blanks, the twelve letters 'e' to 'p', four blanks. With bset the outer letters can go
    // too, which leaves 'f' to 'o'.
    const uint8_t* bt =
        r.Text<uint8_t>(20, [](size_t i) { return uint8_t(i < 4 || i > 15 ? ' ' : 'a' + i); });
    const uint16_t* ut = r.Text<uint16_t>(
        20, [](size_t i) { return uint16_t(i < 4 || i > 15 ? 0x3000 : 0x410 + i); });
    const uint8_t bset[] = {' ', 'e', 'p'};
    // Built with Text(), unlike bset, so that the 16-bit set also lies at the run's offset; for
    // bytes alignment does not matter.
    const uint16_t* uset =
        r.Text<uint16_t>(3, [](size_t i) { return uint16_t(i == 0 ? 0x3000 : 0x414 + i); });
    r.Check(kvosTrimC_8u(bt, 20, ' ', bd, &out)), r.Bytes(bd, size_t(out));
    r.Check(kvosTrimC_16u(ut, 20, 0x3000, ud, &out)), r.Bytes(ud, 2 * size_t(out));
    using Trim8 = Status (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);
    using Trim16 =
        Status (*)(const uint16_t*, int32_t, const uint16_t*, int32_t, uint16_t*, int32_t*);
    for (Trim8 f : {kvosTrimCAny_8u, kvosTrimStartCAny_8u, kvosTrimEndCAny_8u})
        r.Note(f(bt, 20, bset, 3, bd, &out)), r.Bytes(bd, size_t(out));
    for (Trim16 f : {kvosTrimCAny_16u, kvosTrimStartCAny_16u, kvosTrimEndCAny_16u})
        r.Note(f(ut, 20, uset, 3, ud, &out)), r.Bytes(ud, 2 * size_t(out));
    uint8_t* bi = r.Text<uint8_t>(20, [bt](size_t i) { return bt[i]; });
    uint16_t* ui = r.Text<uint16_t>(20, [ut](size_t i) {
        uint16_t v;
        // ut may be at an odd address, so its units are read with memcpy; the byte version above
        // can index directly.
        memcpy(&v, reinterpret_cast<const uint8_t*>(ut) + 2 * i, 2);
        return v;
    });
    len = 20;
    r.Check(kvosTrimC_8u_I(bi, &len, ' ')), r.Bytes(bi, size_t(len));
    len = 20;
    r.Check(kvosTrimC_16u_I(ui, &len, 0x3000)), r.Bytes(ui, 2 * size_t(len));

    for (auto f : {kvosHash_8u32u, kvosHashSJ2_8u32u, kvosHashMSCS_8u32u})
        r.Note(f(b, n, &h)), r.Note(h);
    for (auto f : {kvosHash_16u32u, kvosHashSJ2_16u32u, kvosHashMSCS_16u32u})
        r.Note(f(u, n, &h)), r.Note(h);

    uint32_t sl = uint32_t(kLong), dl = uint32_t(2 * kLong);
    // Every fifth byte, from index 4, is the lead 0xD0, followed by 0x90: together the two-byte
    // UTF-8 form of U+0410. Index 0 is excluded because no lead precedes it. The last byte, index
    // 69999, is a lead without its second byte, so the source ends inside a character.
    const uint8_t* mixed = r.Text<uint8_t>(kLong, [](size_t i) {
        return uint8_t(i % 5 == 4 ? 0xD0 : i % 5 == 0 && i ? 0x90 : 'a' + i % 26);
    });
    r.Check(kvosConvertUTF_8u16u(mixed, &sl, ud, &dl, 0)), r.Note(sl), r.Note(dl);
    r.Bytes(ud, 2 * size_t(dl));
    // The first conversion was given both lengths by address, so they are set again. Each unit of
    // u lies between 0x80 and 0x7FF and takes two bytes in UTF-8, hence the room of 2 * kLong.
    sl = uint32_t(kLong), dl = uint32_t(2 * kLong);
    r.Check(kvosConvertUTF_16u8u(u, &sl, bd, &dl, 1)), r.Note(sl), r.Note(dl);
    r.Bytes(bd, size_t(dl));
}

// The subject is a literal and does not come from the run's arenas, so the offset has no effect on
// this part.
void RegExpExports(ExportRun& r) {
    const char* subject = "one two  three\nfour five six seven eight nine ten";
    const uint8_t* s = reinterpret_cast<const uint8_t*>(subject);
    const int32_t len = int32_t(strlen(subject));
    int32_t size = 0;
    r.Check(kvosRegExpGetSize("(\\w+)\\s+(?=\\w)", &size));
    std::vector<uint8_t> block(size_t(size) + 64);
    // This pattern lives in the caller's block and ends with it; only q, which the library
    // allocates, is passed to kvosRegExpFree.
    RegExpPattern* p = reinterpret_cast<RegExpPattern*>(block.data());
    int32_t err = 0;
    r.Check(kvosRegExpInit("(\\w+)\\s+(?=\\w)", "g", p, &err));
    r.Check(kvosRegExpSetFormat(FormatUtf8, p));
    r.Check(kvosRegExpSetMatchLimit(1000, p));
    RegExpMatch m[8];
    int32_t count = 8;
    r.Check(kvosRegExpFind_8u(s, len, p, m, &count)), r.Note(count);
    // Starts are recorded as distances from the subject, or -1 for a null start, so that no
    // address gets into the digest.
    for (int32_t k = 0; k < count; ++k)
        r.Note(m[k].start ? m[k].start - s : -1), r.Note(m[k].length);

    RegExpPattern* q = nullptr;
    r.Check(kvosRegExpInitAlloc("[aeiou]+", "i", &q, &err));
    r.Check(kvosRegExpReplaceGetSize("<$&>", &size));
    std::vector<uint8_t> rblock(size_t(size) + 64);
    RegExpReplacer* rep = reinterpret_cast<RegExpReplacer*>(rblock.data());
    r.Check(kvosRegExpReplaceInit("<$&>", rep));
    uint8_t out[256];
    int32_t srcLen = len, dstLen = int32_t(sizeof out);
    // count carried the number of matches out of the search above and must state the room in m
    // again.
    count = 8;
    r.Check(kvosRegExpReplace_8u(s, &srcLen, out, &dstLen, m, &count, q, rep));
    r.Note(srcLen), r.Bytes(out, size_t(dstLen));

    RegExpSet* set = nullptr;
    r.Check(kvosRegExpMultiGetSize(4, &size));
    std::vector<uint8_t> sblock(size_t(size) + 64);
    r.Check(kvosRegExpMultiInit(reinterpret_cast<RegExpSet*>(sblock.data()), 4));
    r.Check(kvosRegExpMultiInitAlloc(&set, 4));
    r.Check(kvosRegExpMultiAdd(p, 1, set));
    r.Check(kvosRegExpMultiAdd(q, 2, set));
    r.Check(kvosRegExpMultiModify(q, 1, set));
    RegExpMatch sm[2][4];
    RegExpSetResult res[4] = {};
    // Each of the two results needs its own match array and its room; the other two entries stay
    // zeroed.
    for (int k = 0; k < 2; ++k) res[k].numMatches = 4, res[k].matches = sm[k];
    r.Check(kvosRegExpMultiFind_8u(s, len, res, set));
    for (int k = 0; k < 2; ++k)
        r.Note(res[k].valid), r.Note(res[k].status), r.Note(res[k].numMatches);
    r.Check(kvosRegExpMultiDelete(2, set));
    // The set is released before q, which was added to it, so it cannot outlive a pattern it may
    // still refer to.
    kvosRegExpMultiFree(set);
    kvosRegExpFree(q);
    r.Note(kvochGetLibVersion()->versionMajor);
}

void AllExports(ExportRun& r) {
    StringExports(r);
    RegExpExports(r);
}

std::string OnSmallStack(size_t offset) {
    struct Job {
        size_t offset;
        std::string digest;
        // Starts at -1 so that the check for zero failures below also fails when the thread body
        // never ran.
        int failures;
    } job{offset, {}, -1};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The 64 KiB also have to hold this test's own frames, including the match arrays and the
    // output buffer in RegExpExports. Large strings stay in heap arenas for that reason; a big
    // local array here would use up the stack the library is being tested with.
    EXPECT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
    pthread_t t;
    auto body = [](void* arg) -> void* {
        Job* j = static_cast<Job*>(arg);
        ExportRun r(j->offset);
        AllExports(r);
        j->digest = r.digest();
        j->failures = r.failures();
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&t, &attr, body, &job), 0);
    // The thread writes into job, a local of this function, so the join must come before job is
    // read or goes out of scope.
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.failures, 0);
    return job.digest;
}

TEST(EveryExport, SameRecordsOnA64KiBStack) {
    ExportRun mainThread(0);
    AllExports(mainThread);
    EXPECT_EQ(mainThread.failures(), 0);
    EXPECT_EQ(OnSmallStack(0), mainThread.digest());
}

// The library runs, and gives the same records, with every tier above the baseline
// forced off, and with each tier the processor has.
TEST(EveryExport, SameRecordsOnEveryTier) {
    // Runs with no tier forced, as the reference for the forced runs below.
    ExportRun widest(0);
    AllExports(widest);
    for (Tier t : kAllTiers) {
        if (!TierAvailable(t)) continue;
        ScopedTier forced(t);
        ExportRun run(0);
        AllExports(run);
        EXPECT_EQ(run.failures(), 0) << TierName(t);
        EXPECT_EQ(run.digest(), widest.digest()) << TierName(t);
    }
}

TEST(EveryExport, SameRecordsAtOddAddresses) {
    // Arena blocks start at even addresses, so an offset of 1 puts every 16-bit string made by
    // Text() or Zeros() at an odd one.
    ExportRun even(0), odd(1);
    AllExports(even);
    AllExports(odd);
    EXPECT_EQ(even.failures(), 0);
    EXPECT_EQ(odd.digest(), even.digest());
}

}  // namespace
