// The search plan (see search_plan.h): the program's facts (start mode, strategy choice,
// first unit, run), made once per compiled program and kept (plan_keep.cpp); the
// tail-literal window and the strategy records per search; then the next start each
// strategy allows. Tested by tests/regexp/find_*_test.cpp against the
// plain per-position search.
#include "regexp/search_plan.h"

#include "frame/block.h"
#include "frame/core_bridge.h"
#include "regexp/char_tests.h"
#include "regexp/literal_analysis.h"
#include "regexp/node_helpers.h"
#include "regexp/plan_keep.h"
#include "regexp/start_filter.h"

namespace {

int32_t ChooseStartMode(const RegExpPattern* p, int32_t firstTopAlt) {
    const int32_t count = p->header.nodeCount;
    const Node* nodes = p->nodes;
    if (count <= 0 || nodes[0].kind != NodeAssert || firstTopAlt >= 0) return StartAnywhere;
    int32_t mode = StartAnywhere;
    switch (nodes[0].a) {
        case 'A':
        case 'G':
            mode = StartAtBeginning;
            break;
        case '^':
            mode = (p->header.options & OptMultiline) ? StartAtLineStarts : StartAtBeginning;
            break;
        default:
            break;
    }
    if (OptionalAt(nodes, count, 1)) return StartAnywhere;
    // The implicit anchor passes only at line starts: start only there (the first
    // position is tried as well, as for a multiline "^").
    if (nodes[0].a == kImplicitAnchor) mode = StartAtLineStarts;
    return mode;
}

// Whether the program is literal | literal | ... with every literal a whole alternative.
bool IsLiteralAlternation(const PatternHeader& h, const Node* nodes) {
    if (h.searchHint != kHintLiteralAlternation || h.nodeCount < 3) return false;
    for (int32_t k = 0; k < h.nodeCount; k += 2)
        if (!IsLiteralKind(nodes[k].kind) || StartsInsideCharacter(h.format, nodes[k]))
            return false;
    return true;
}

// The strategy for the program, with its record filled in.
int32_t ChooseStrategy(SearchPlan* plan, const RegExpPattern* pattern, int32_t firstTopAlt) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    const bool caseless = (h.options & OptIgnoreCase) != 0;
    if (IsLiteralAlternation(h, nodes)) {
        InitLiteralSet(&plan->literals, h.nodeCount / 2 + 1, 1, caseless);
        // A single search takes the earliest literal without the matcher, whatever the
        // limit; the matcher confirms each candidate otherwise.
        plan->wholeLiterals = h.captureCount == 1;
        return h.matchLimit >= kPlanAttemptLevels ? StrategyLiteralSet : StrategyEveryPosition;
    }
    if (h.matchLimit >= kPlanAttemptLevels) {
        // Literals that begin every match, looked for through options and groups and
        // joined with what follows a group's end (so longer than the compiler's leading
        // literal node where more literal follows it).
        LiteralSetFilter& f = plan->literals;
        int32_t exact = 0;
        const int32_t n =
            LeadingLiterals(pattern, f.texts, f.lengths, f.caseless, kMaxSetLiterals, &exact);
        // Where each literal is its path's whole match, the one found is the match itself
        // (the attempt needs fewer levels than the budget asked for here).
        plan->exactLiterals = exact;
        if (n == 1) {
            plan->lead.bytes = f.texts;
            plan->lead.length = f.lengths[0];
            plan->lead.caseless = f.caseless[0];
            plan->lead.scanReady = 0;
            plan->lead.prepared = nullptr;
            plan->lead.prepared = nullptr;
            return StrategyLeadingLiteral;
        }
        if (n > 1) {
            InitLiteralSet(&f, n, 0, 0);
            return StrategyLiteralSet;
        }
        plan->exactLiterals = 0;
    }
    // Below that budget, the compiler's leading literal alone: an attempt at a position
    // without it fails at its first level.
    if (h.searchHint == kHintLeadingLiteral && h.nodeCount >= 1 && h.matchLimit >= 1 &&
        IsLiteralKind(nodes[0].kind) && !StartsInsideCharacter(h.format, nodes[0]) &&
        !OptionalAt(nodes, h.nodeCount, 1)) {
        plan->lead.bytes = LiteralBytes(nodes[0], &plan->lead.one);
        plan->lead.length = LiteralLength(nodes[0]);
        plan->lead.caseless = caseless;
        plan->lead.scanReady = 0;
        plan->lead.prepared = nullptr;
        return StrategyLeadingLiteral;
    }
    const int32_t req = RequiredLiteralNode(pattern, firstTopAlt);
    if (req >= 0) {
        // The literal alone: a search's state starts in ApplyPlanFacts.
        plan->required.node = req;
        plan->required.caseless = caseless;
        return StrategyRequiredLiteral;
    }
    return StrategyEveryPosition;
}

// The strategies a search can take without walking the program: the literal alternation,
// and node 0's literal when the compiler found that it begins every match (or it is the
// whole program). 1 in *final when no other strategy can do better.
int32_t QuickStrategy(SearchPlan* plan, const RegExpPattern* pattern, int32_t* final) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    *final = 1;
    if (IsLiteralAlternation(h, nodes)) {
        InitLiteralSet(&plan->literals, h.nodeCount / 2 + 1, 1, (h.options & OptIgnoreCase) != 0);
        plan->wholeLiterals = h.captureCount == 1;
        return h.matchLimit >= kPlanAttemptLevels ? StrategyLiteralSet : StrategyEveryPosition;
    }
    *final = 0;
    if (h.nodeCount < 1 || h.matchLimit < 1 || !IsLiteralKind(nodes[0].kind) ||
        StartsInsideCharacter(h.format, nodes[0]) || OptionalAt(nodes, h.nodeCount, 1) ||
        (h.searchHint != kHintLeadingLiteral && h.nodeCount != 1))
        return StrategyEveryPosition;
    plan->lead.bytes = LiteralBytes(nodes[0], &plan->lead.one);
    plan->lead.length = LiteralLength(nodes[0]);
    plan->lead.caseless = (h.options & OptIgnoreCase) != 0;
    plan->lead.scanReady = 0;
    plan->lead.prepared = nullptr;
    plan->leadIsFirstNode = 1;
    *final = h.nodeCount == 1;
    return StrategyLeadingLiteral;
}

// Whether the program's repeated groups can make single attempts exponential: asked of
// the automaton with a subject of no length, once per search.
bool GroupRisk(SearchPlan* plan) {
    if (plan->groupRisk < 0) plan->groupRisk = DfaWorthTrying(plan->automaton.pattern, 0) ? 1 : 0;
    return plan->groupRisk != 0;
}

// Whether the automaton may still be asked: it has not given up, and the subject is long
// enough for it to pay or the program is at risk.
bool AutomatonOpen(SearchPlan* plan) {
    if (plan->automaton.state == 2) return false;
    if (plan->shortSubject && !GroupRisk(plan)) {
        plan->automaton.state = 2;
        return false;
    }
    return true;
}

// Whether PlanNextStart gives every position as it stands from now on: every position,
// no start set, no automaton. Such a search does not ask it again.
bool PassesThrough(SearchPlan* plan) {
    if (plan->strategy != StrategyEveryPosition) return false;
    if (plan->mode == StartAtLineStarts) return true;
    return plan->startSet.state != StartSetReady && !AutomatonOpen(plan);
}

// Whether the byte at pos (remaining bytes to the window end) can begin the first unit
// node of the program under the pattern's option word opts.
inline bool FirstUnitPasses(const Node* nodes, int32_t unit, uint32_t opts, const uint8_t* pos,
                            int32_t remaining) {
    if (remaining == 0) return false;
    const Node& n = nodes[unit];
    const uint32_t b = pos[0];
    if (n.kind == NodeString)
        return (opts & OptIgnoreCase) ? CaselessByteEqual(b, n.text[0]) : b == n.text[0];
    return (b >= 0x80 && n.kind != NodeChar) || AsciiUnitPasses(nodes, unit, b, opts);
}

// The bytes that pass FirstUnitPasses at the unit node, bit b of table[b / 64]: the ASCII
// ones of an atom from its members, the others byte by byte.
void FirstUnitTable(const Node* nodes, int32_t unit, uint32_t opts, uint64_t* table) {
    const bool literal = nodes[unit].kind == NodeString || nodes[unit].kind == NodeChar;
    table[0] = 0;
    table[1] = 0;
    if (!literal) AsciiUnitBits(nodes, unit, opts, table);
    table[2] = 0;
    table[3] = 0;
    for (uint32_t b = literal ? 0 : 0x80; b < 0x100; ++b) {
        const uint8_t byte = uint8_t(b);
        if (FirstUnitPasses(nodes, unit, opts, &byte, 1)) table[b >> 6] |= uint64_t(1) << (b & 63);
    }
}

// The node of plan->firstUnit: after zero-width assertions (each perhaps quantified), a
// literal or a single-character atom other than \C that no quantifier of minimum 0
// follows; -1 when the first alternative begins otherwise. The budget must cover the
// levels up to it, so that the matcher's attempt fails there without a cut.
int32_t FirstUnitNode(const RegExpPattern* pattern) {
    const PatternHeader& h = pattern->header;
    if (h.matchLimit < kPlanAttemptLevels) return -1;
    const Node* nodes = pattern->nodes;
    const int32_t count = h.nodeCount;
    int32_t k = 0;
    while (k < count && nodes[k].kind == NodeAssert) {
        k += QuantifierAt(nodes, count, k + 1) ? 2 : 1;
        if (k >= 8) return -1;
    }
    if (k >= count) return -1;
    const uint32_t kind = nodes[k].kind;
    if (kind == NodeString) return k;
    if (!IsUnitKind(kind) || kind == NodeAnyByte) return -1;
    return OptionalAt(nodes, count, kind == NodeClass ? k + nodes[k].b + 1 : k + 1) ? -1 : k;
}

// Whether the program is one greedy run of a literal byte, an escape or a bracket class
// at node 0 and nothing else (no group, no capture), with a budget that covers the two
// levels of its attempt: then plan->runAtom and its bounds.
void SetUpRun(SearchPlan* plan, const RegExpPattern* pattern) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    if (h.captureCount != 1 || h.matchLimit < kPlanAttemptLevels || h.nodeCount < 2) return;
    const uint32_t kind = nodes[0].kind;
    if (kind != NodeChar && kind != NodeClassEscape && kind != NodeClass) return;
    const int32_t q = AfterAtom(nodes, 0);
    if (q + 1 != h.nodeCount || nodes[q].kind != NodeRepeat) return;
    plan->runAtom = 1;
    plan->runMin = nodes[q].a;
    plan->runMax = nodes[q].b;
}

// Highest group ordinal the program's nodes name (its frames lie up to that one).
int32_t TopOrdinal(const RegExpPattern* pattern) {
    int32_t top = 0;
    for (int32_t k = 0; k < pattern->header.nodeCount; ++k) {
        const Node& nd = pattern->nodes[k];
        if (IsGroupOpener(nd.kind) || nd.kind == NodeGroupEnd || nd.kind == NodeAlt) {
            const int32_t g = nd.a < 0 ? -nd.a : nd.a;
            if (g > top) top = g;
        }
    }
    return top;
}

// The program-only facts of pattern's searches, with plan's records as scratch (its
// literal set holds the texts the analysis joined). The strategy is the one a search made
// once its first attempt failed: node 0's literal, or the literal alternation, as soon as
// the header shows them; else the full choice, keeping node 0's literal unless the analysis
// finds literals too (they begin with it).
void MakePlanFacts(PlanFacts* f, SearchPlan* plan, const RegExpPattern* pattern) {
    const PatternHeader& h = pattern->header;
    const int32_t firstTopAlt = NextTopAlt(pattern->nodes, h.nodeCount, 0);
    f->firstTopAlt = firstTopAlt;
    f->mode = ChooseStartMode(pattern, firstTopAlt);
    plan->wholeLiterals = 0;
    plan->leadIsFirstNode = 0;
    plan->exactLiterals = 0;
    plan->literals.count = 0;
    int32_t final = 0;
    int32_t strategy = QuickStrategy(plan, pattern, &final);
    f->runNode = -1;
    if (!final) {
        const int32_t chosen = ChooseStrategy(plan, pattern, firstTopAlt);
        if (strategy != StrategyLeadingLiteral || chosen == StrategyLeadingLiteral ||
            chosen == StrategyLiteralSet) {
            if (chosen != strategy) plan->leadIsFirstNode = 0;
            strategy = chosen;
        }
        // The runs the matcher reports are used only where the plain loop steps.
        if (f->mode == StartAnywhere && h.matchLimit >= kPlanAttemptLevels)
            f->runNode = LeadingRunNode(pattern, firstTopAlt);
    }
    // A program that is one greedy run of a character test is searched by the run scan.
    if (strategy == StrategyEveryPosition && f->mode == StartAnywhere && UnitRunShape(pattern))
        strategy = StrategyUnitRun;
    f->strategy = strategy;
    f->wholeLiterals = plan->wholeLiterals;
    f->exactLiterals = strategy == StrategyEveryPosition ? 0 : plan->exactLiterals;
    f->leadIsFirstNode = strategy == StrategyLeadingLiteral ? plan->leadIsFirstNode : 0;
    // A program of literal alternatives without groups, or of one literal: the literal
    // found is the match, as the matcher would find it with the two levels it needs.
    // So is each literal the analysis found to be its path's whole match.
    const bool literalLed = strategy == StrategyLiteralSet || strategy == StrategyLeadingLiteral;
    f->literalMatches =
        h.captureCount == 1 && h.matchLimit >= 2 &&
        ((strategy == StrategyLiteralSet && f->wholeLiterals) ||
         (strategy == StrategyLeadingLiteral && f->leadIsFirstNode && h.nodeCount == 1) ||
         (literalLed && f->exactLiterals));
    const LiteralSetFilter& set = plan->literals;
    const bool hasSet = strategy == StrategyLiteralSet || f->wholeLiterals;
    f->setCount = hasSet ? set.count : 0;
    f->setEvenNodes = hasSet ? set.evenNodes : 0;
    f->setAllCaseless = hasSet ? set.allCaseless : 0;
    f->leadFromNode = strategy == StrategyLeadingLiteral && plan->lead.bytes != set.texts;
    f->leadLength = strategy == StrategyLeadingLiteral ? plan->lead.length : 0;
    f->leadCaseless = strategy == StrategyLeadingLiteral ? plan->lead.caseless : 0;
    f->textCount = 0;
    if (strategy == StrategyLiteralSet && !set.evenNodes) f->textCount = set.count;
    if (strategy == StrategyLeadingLiteral && !f->leadFromNode) f->textCount = 1;
    for (int32_t k = 0; k < f->textCount; ++k) {
        f->lengths[k] = set.lengths[k];
        f->caseless[k] = set.caseless[k];
    }
    // The leading literal's scan is kept prepared (a search sets its bytes and tier).
    f->leadScanReady = strategy == StrategyLeadingLiteral;
    if (f->leadScanReady) {
        PrepareLiteralScan(&f->leadScan, plan->lead.bytes, f->leadLength, f->leadCaseless);
        // Only node 0's text outlives this search; a search sets the bytes it scans.
        const bool text = f->leadFromNode && pattern->nodes[0].kind == NodeString;
        f->leadScan.bytes = text ? pattern->nodes[0].text : nullptr;
    }
    f->requiredNode = strategy == StrategyRequiredLiteral ? plan->required.node : -1;
    f->requiredCaseless = strategy == StrategyRequiredLiteral ? plan->required.caseless : 0;
    // A program that is one run is tested as a whole, its first unit with it.
    plan->runAtom = 0;
    plan->runMin = 0;
    plan->runMax = 0;
    SetUpRun(plan, pattern);
    f->runAtom = plan->runAtom;
    f->runMin = plan->runMin;
    f->runMax = plan->runMax;
    f->firstUnit = -1;
    if (f->mode == StartAtBeginning ||
        (!f->runAtom && (strategy == StrategyEveryPosition || strategy == StrategyUnitRun ||
                         strategy == StrategyRequiredLiteral)))
        f->firstUnit = FirstUnitNode(pattern);
    if (f->firstUnit >= 0) FirstUnitTable(pattern->nodes, f->firstUnit, h.options, f->firstBytes);
    f->groupRisk = -1;
    f->ends.state = 0;
    f->quickFind = f->mode == StartAtBeginning
                       ? f->firstUnit >= 0
                       : (f->runAtom && f->mode == StartAnywhere) ||
                             (f->literalMatches && f->leadIsFirstNode && h.nodeCount == 1);
}

// Sets plan's strategy records from f (its texts at texts, unless they are plan's own;
// the leading literal's prepared scan at scan, or null where it would not outlive the
// call).
void ApplyPlanFacts(SearchPlan* plan, const PlanFacts* f, const uint8_t* texts,
                    const LiteralScan* scan, const RegExpPattern* pattern) {
    plan->mode = f->mode;
    plan->strategy = f->strategy;
    plan->wholeLiterals = f->wholeLiterals;
    plan->exactLiterals = f->exactLiterals;
    plan->literalMatches = f->literalMatches;
    plan->leadIsFirstNode = f->leadIsFirstNode;
    plan->literalAt = nullptr;
    LiteralSetFilter& set = plan->literals;
    if (f->textCount > 0 && texts != set.texts) {
        CopyBytes(texts, set.texts, f->textCount * kLiteralTextBytes);
        CopyBytes(f->lengths, set.lengths, f->textCount);
        CopyBytes(f->caseless, set.caseless, f->textCount);
    }
    if (f->setCount > 0) InitLiteralSet(&set, f->setCount, f->setEvenNodes, f->setAllCaseless);
    if (f->strategy == StrategyLeadingLiteral) {
        LiteralFilter& lead = plan->lead;
        lead.bytes = f->leadFromNode ? LiteralBytes(pattern->nodes[0], &lead.one) : set.texts;
        lead.length = f->leadLength;
        lead.caseless = f->leadCaseless;
        lead.scanReady = 0;
        lead.prepared = scan;
    } else if (f->strategy == StrategyRequiredLiteral) {
        RequiredLiteralFilter& r = plan->required;
        r.node = f->requiredNode;
        r.nodeCount = pattern->header.nodeCount;
        r.caseless = f->requiredCaseless;
        r.bitsReady = 0;
        r.from = nullptr;
        r.to = nullptr;
        r.at = nullptr;
        r.stop = nullptr;
        r.walk = nullptr;
    }
    plan->firstUnit = f->firstUnit;
    if (f->firstUnit >= 0)
        for (int32_t k = 0; k < 4; ++k) plan->firstBytes[k] = f->firstBytes[k];
    plan->runAtom = f->runAtom;
    plan->runMin = f->runMin;
    plan->runMax = f->runMax;
    plan->groupRisk = f->groupRisk;
}

}  // namespace

namespace {

// Length of the greedy run of node 0's atom at pos, at most room bytes, under the
// pattern's option word opts; kAttemptUnknown where it stops at a byte only the matcher
// can take.
inline int32_t RunLength(const Node* nodes, uint32_t opts, const uint8_t* pos, int32_t room) {
    const Node& n = nodes[0];
    int32_t k = 0;
    if (n.kind == NodeChar) {
        k = LiteralByteRun(pos, room, uint32_t(n.a) & 0xFF, (opts & OptIgnoreCase) != 0);
    } else if (n.kind == NodeClassEscape) {
        k = AsciiEscapeRun(pos, room, n.a, opts);
        if (k < room && pos[k] >= 0x80) return kAttemptUnknown;
    } else {
        // A class member that needs more than the byte leaves the run to the matcher.
        int32_t t = 1;
        while (k < room && pos[k] < 0x80 && (t = AsciiClassTest(nodes, 0, pos[k], opts)) > 0) ++k;
        if (k < room && (pos[k] >= 0x80 || t < 0)) return kAttemptUnknown;
    }
    return k;
}

}  // namespace

int32_t PlanRunAttempt(const SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                       int32_t remaining) {
    // The greedy run takes all it can and the program ends there: that is the match,
    // unless it is shorter than the minimum or an empty match is refused.
    const int32_t room = remaining < plan->runMax ? remaining : plan->runMax;
    const int32_t k = RunLength(ctx->nodes, ctx->loop.patternOptions, pos, room);
    if (k == kAttemptUnknown) return k;
    if (ctx->runNode == 0 && k < plan->runMax) ctx->report.runEnd = pos + k;
    if (k < plan->runMin || (k == 0 && ctx->rejectEmpty)) return kFirstAltFails;
    return k;
}

int32_t PlanFirstUnitAttempt(const SearchPlan* plan, const uint8_t* pos, int32_t remaining) {
    return FirstUnitTablePasses(plan->firstBytes, pos, remaining) ? kAttemptUnknown
                                                                  : kFirstAltFails;
}

bool PlanTailWindow(const RegExpPattern* pattern, const uint8_t* src, int32_t srcLen,
                    const uint8_t** lastStart) {
    const PatternHeader& h = pattern->header;
    if (h.tailLiteral >= h.nodeCount) return true;
    const Node& t = pattern->nodes[h.tailLiteral];
    if (!IsLiteralKind(t.kind)) return true;
    const int32_t q = FindLiteralNodeLast(src, srcLen, t, (t.c & OptIgnoreCase) != 0);
    if (q < 0) return false;
    *lastStart = src + q + LiteralLength(t);
    return true;
}

int32_t PlanQuickFind(const PlanFacts* f, const RegExpPattern* pattern, const uint8_t* src,
                      int32_t srcLen, int32_t* length) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    // (A first unit or a run is in the facts only for a limit whose step budget covers the
    // test, as PlanAttemptAt asks.)
    if (f->mode == StartAtBeginning)
        return f->firstUnit >= 0 && !FirstUnitTablePasses(f->firstBytes, src, srcLen)
                   ? -1
                   : kAttemptUnknown;
    if (f->literalMatches && f->leadIsFirstNode && h.nodeCount == 1) {
        // The program is node 0's literal (no tail window: it is that literal).
        *length = f->leadLength;
        int32_t q;
        if (srcLen - f->leadLength < kScanTierPositions - 1) {
            // Too few positions for the wide kernels: the baseline, without the tier query
            // (the kept scan's bytes are node 0's text, read only past 16 bytes).
            q = FindLiteralScanBaseTier(&f->leadScan, src, srcLen);
        } else {
            uint8_t one;
            LiteralScan scan = f->leadScan;
            scan.bytes = LiteralBytes(nodes[0], &one);
            scan.tier = ChooseTier();
            q = FindLiteralScan(&scan, src, srcLen);
        }
        return q < 0 ? -1 : q;
    }
    if (f->runAtom && f->mode == StartAnywhere) {
        // The first position where the run reaches its minimum is the match. A run that
        // falls short at p rules out every start up to the byte that stopped it; the scan
        // leaves the search to the plan at the first byte from 0x80 up (a start there, or a
        // run that meets one, is the matcher's).
        for (int32_t p = 0;;) {
            const int32_t remaining = srcLen - p;
            if (remaining > 0 && src[p] >= 0x80) return kAttemptUnknown;
            const int32_t room = remaining < f->runMax ? remaining : f->runMax;
            const int32_t k = RunLength(nodes, h.options, src + p, room);
            if (k == kAttemptUnknown) return k;
            if (k >= f->runMin) {
                *length = k;
                return p;
            }
            p += k + 1;
            if (p > srcLen) return -1;
        }
    }
    return kAttemptUnknown;
}

bool PlanSearch(SearchPlan* plan, MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                int32_t srcLen, SearchStart* start) {
    return PlanSearchWith(KeptPlanFacts(pattern), nullptr, plan, ctx, pattern, src, srcLen, start);
}

bool PlanSearchSetUp(const PlanFacts* facts, const uint8_t* window, SearchPlan* plan,
                     MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src, int32_t srcLen,
                     SearchStart* start) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    // What the search's end releases comes first: the searches that no literal allows
    // return before the rest is set up.
    PlanTakesNothing(plan, ctx);

    // The program-only facts: kept in the object by an earlier search of the same
    // program, else made now (and kept for the next one).
    PlanFacts made;
    const uint8_t* texts = plan->literals.texts;
    const LiteralScan* scan = nullptr;
    const bool kept = facts != nullptr;
    // The record in the pattern object (this search's to write), where the automaton's
    // set-up keeps the end facts it works out.
    DfaEndFacts* ends = nullptr;
    if (facts) {
        // (PlanSearchWith has tested what the kept facts answer alone.)
        texts = KeptPlanTexts(facts);
        scan = &facts->leadScan;
        ends = const_cast<DfaEndFacts*>(&facts->ends);
    } else {
        MakePlanFacts(&made, plan, pattern);
        if (h.nodeCount <= kKeptPlanMaxNodes) {
            made.groupRisk = DfaWorthTrying(pattern, 0) ? 1 : 0;
            PlanFacts* record = KeepPlanFacts(pattern, &made, texts, TopOrdinal(pattern));
            if (record) {
                scan = &record->leadScan;
                ends = &record->ends;
            }
        }
        facts = &made;
    }
    // A search that may be anchored first tries its one attempt's first byte (below);
    // the others look for the tail literal at once, before setting up the rest.
    const bool leadIsFirstNode = facts->leadIsFirstNode != 0;
    const uint8_t* lastStart = window ? window : src + srcLen;
    const bool mayAnchor = h.nodeCount > 0 && nodes[0].kind == NodeAssert;
    const bool tail = !window && h.tailLiteral >= 0 && !(h.tailLiteral == 0 && leadIsFirstNode);
    if (tail && !mayAnchor && !PlanTailWindow(pattern, src, srcLen, &lastStart)) return false;

    DfaInit(&plan->automaton, pattern, src, src + srcLen);
    plan->automaton.ends = ends;
    ApplyPlanFacts(plan, facts, texts, scan, pattern);
    // A short anchored search makes its one attempt at once; a long one goes through the
    // strategy (and the automaton), which may show that no match begins there.
    if (plan->mode == StartAtBeginning && srcLen < kDfaAlwaysWorth)
        plan->strategy = StrategyEveryPosition;
    if (plan->strategy == StrategyUnitRun) {
        if (srcLen < kUnitRunFrom) {
            plan->strategy = StrategyEveryPosition;
        } else {
            InitUnitRun(&plan->unitRun, pattern);
        }
    }
    if (leadIsFirstNode) {
        // Every match begins with node 0's literal: none without an occurrence.
        const int32_t q = NextOfLiteral(&plan->lead, src, srcLen);
        if (q < 0) return false;
        plan->literalAt = src + q;
        plan->literalLength = plan->lead.length;
    }

    InitMatchContext(ctx, pattern, src, srcLen);
    ctx->loop.plan = plan;
    ctx->loop.firstTopAlt = facts->firstTopAlt;
    ctx->runNode = facts->runNode;
    plan->failedStarts = 0;
    plan->attemptCut = 0;
    plan->startSet.state = h.matchLimit >= kPlanAttemptLevels ? StartSetUnbuilt : StartSetUnusable;
    plan->knownEnd = nullptr;
    InitOnePass(&plan->onePass);
    plan->onePass.nodesChecked = kept;
    plan->passThrough = 0;
    plan->shortSubject = srcLen < kDfaAlwaysWorth;

    // The one attempt of an anchored search fails at its first byte: nothing more to do.
    // (Kept facts had it tested before anything else.)
    if (!kept && plan->mode == StartAtBeginning &&
        PlanAttemptAt(plan, ctx, src, srcLen) == kFirstAltFails)
        return false;
    if (tail && mayAnchor && !PlanTailWindow(pattern, src, srcLen, &lastStart)) return false;
    ctx->loop.lastStart = lastStart;
    plan->passThrough = PassesThrough(plan);
    start->mode = plan->mode;
    start->pos = src;
    start->planned = 0;
    if (plan->strategy == StrategyLeadingLiteral) {
        // No match begins before the occurrence found above.
        const uint8_t* from = plan->literalAt ? plan->literalAt : src;
        const uint8_t* q = PlanNextStart(plan, ctx, from, int32_t(ctx->subjectEnd - from));
        if (!q) return false;
        start->pos = q;
        start->planned = 1;
    }
    return true;
}

namespace {

// StrategyLeadingLiteral: every match begins with the literal, so the next start is its
// next occurrence (or null).
inline const uint8_t* LeadNextStart(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                                    int32_t remaining) {
    const LiteralFilter& lit = plan->lead;
    const uint8_t* lastStart = ctx->loop.lastStart;
    int32_t room = remaining;
    if (lastStart - pos < room) {
        const int64_t limit = int64_t(lastStart - pos) + lit.length;
        if (limit < room) room = int32_t(limit);
    }
    // The occurrence the last call found is at pos: the search planning the start and
    // the first attempt's call need one scan between them.
    if (pos == plan->literalAt && lit.length <= room) return pos;
    const int32_t q = NextOfLiteral(&plan->lead, pos, room);
    if (q < 0) return nullptr;
    plan->literalAt = pos + q;
    plan->literalLength = lit.length;
    return pos + q;
}

// The first start from pos that the strategy and the start set leave, or null.
const uint8_t* StrategyNextStart(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                                 int32_t remaining) {
    const uint8_t* lastStart = ctx->loop.lastStart;
    switch (plan->strategy) {
        case StrategyLeadingLiteral:
            return LeadNextStart(plan, ctx, pos, remaining);
        case StrategyLiteralSet: {
            // The set is searched over the whole window each time, so that what it
            // remembers holds for every later call of this search.
            const uint8_t* src = ctx->subjectStart;
            const int32_t len = int32_t(ctx->subjectEnd - src);
            int32_t which = 0;
            const int32_t q =
                NextOfLiterals(&plan->literals, ctx->nodes, src, len, int32_t(pos - src), &which);
            if (q < 0 || src + q > lastStart) return nullptr;
            plan->literalAt = src + q;
            plan->literalLength = SetLiteralLength(plan->literals, ctx->nodes, which);
            return src + q;
        }
        case StrategyRequiredLiteral:
            if (plan->mode == StartAnywhere) {
                const uint8_t* q = RequiredLiteralStart(&plan->required, ctx, pos, remaining);
                if (!q || q > lastStart) return nullptr;
                remaining -= int32_t(q - pos);
                pos = q;
            }
            break;
        default:
            break;
    }
    if (plan->startSet.state == StartSetReady && remaining > 0 && plan->mode == StartAnywhere) {
        // Skip ASCII bytes no match begins with (each one is a character of its own); stop
        // at any other byte, which the plain step handles.
        const uint8_t* stop = pos + remaining;
        if (lastStart < stop) stop = lastStart;
        const uint8_t* q = SkipNonStarts(&plan->startSet, pos, stop);
        if (q == pos + remaining || q > lastStart) return nullptr;
        pos = q;
    }
    return pos;
}

}  // namespace

const uint8_t* PlanNextStart(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                             int32_t remaining) {
    // A literal strategy whose literal is the match runs no attempt, so nothing else has
    // a say: its next occurrence is the next start.
    if (plan->literalMatches && !plan->automaton.rowSearch) {
        plan->knownEnd = nullptr;
        if (plan->strategy == StrategyLeadingLiteral)
            return LeadNextStart(plan, ctx, pos, remaining);
        return StrategyNextStart(plan, ctx, pos, remaining);
    }
    const bool wholeWindow = pos + remaining == ctx->subjectEnd;
    plan->knownEnd = nullptr;
    if (PlanAutomatonFirst(plan) && !ctx->rejectEmpty && wholeWindow) {
        // A program that is one row of byte sets: the automaton finds its next match
        // through the row's one-byte set, before any strategy. Once the automaton answers
        // a search of every position, it answers from pos without the start set.
        const uint8_t* s = nullptr;
        const int32_t answer = PlanDirectStart(plan, ctx, pos, &s);
        if (answer == DfaNone) return nullptr;
        if (answer == DfaFound) return s;
    }
    const uint8_t* q = StrategyNextStart(plan, ctx, pos, remaining);
    if (!q) return nullptr;
    // The literal strategies' candidates are confirmed by the matcher at little cost; the
    // automaton would scan all the text between them, so it joins them only for programs
    // whose attempts can take the backtracker exponential time, or once one was cut.
    const bool literalLed = plan->strategy != StrategyEveryPosition;
    if (!ctx->rejectEmpty && plan->mode != StartAtLineStarts && wholeWindow &&
        (!literalLed || plan->attemptCut || GroupRisk(plan)) && AutomatonOpen(plan)) {
        // From the strategy's start (always a character boundary), the automaton finds the
        // first start where a match can begin, or shows that none can: then no attempt is
        // made at all, cut or not.
        const uint8_t* limit = plan->mode == StartAtBeginning ? q : ctx->loop.lastStart;
        const uint8_t* s = nullptr;
        const int32_t answer = DfaNextStart(&plan->automaton, q, limit, &s, &plan->knownEnd);
        if (answer == DfaNone) return nullptr;
        if (answer == DfaFound) return s;
    } else if (plan->strategy == StrategyRequiredLiteral && plan->mode == StartAnywhere &&
               !ctx->rejectEmpty && wholeWindow && AutomatonOpen(plan)) {
        // Each candidate of the literal is read by the automaton from that start alone:
        // one without a match costs no attempt, and a match's end often needs no matcher.
        for (;;) {
            const uint8_t* s = nullptr;
            const int32_t answer = DfaNextStart(&plan->automaton, q, q, &s, &plan->knownEnd);
            if (answer == DfaFound) return s;
            if (answer == DfaUnusable) return q;
            const int32_t step =
                ctx->format == FormatUtf8 ? CharStep(q, ctx->subjectEnd).length : 1;
            remaining -= int32_t(q - pos) + step;
            pos = q + step;
            if (remaining < 0 || pos > ctx->loop.lastStart) return nullptr;
            q = StrategyNextStart(plan, ctx, pos, remaining);
            if (!q) return nullptr;
        }
    }
    plan->passThrough = PassesThrough(plan);
    return q;
}

void PlanAttemptFailed(SearchPlan* plan, MatchContext* ctx) {
    if (ctx->report.pathsCut) plan->attemptCut = 1;
    if (plan->mode == StartAnywhere && plan->startSet.state == StartSetUnbuilt &&
        ++plan->failedStarts >= 8) {
        BuildStartSet(&plan->startSet, ctx);
        plan->passThrough = PassesThrough(plan);
    }
}

int32_t PlanWholeLiteral(SearchPlan* plan, MatchContext* ctx, int32_t* length) {
    const uint8_t* src = ctx->subjectStart;
    int32_t which = 0;
    const int32_t q =
        NextOfLiterals(&plan->literals, ctx->nodes, src, int32_t(ctx->subjectEnd - src), 0, &which);
    if (q >= 0) *length = SetLiteralLength(plan->literals, ctx->nodes, which);
    return q;
}

bool PlanIsLiteralLed(const RegExpPattern* pattern) {
    SearchPlan plan;
    plan.wholeLiterals = 0;
    const int32_t firstTopAlt = NextTopAlt(pattern->nodes, pattern->header.nodeCount, 0);
    const int32_t strategy = ChooseStrategy(&plan, pattern, firstTopAlt);
    return strategy == StrategyLeadingLiteral || strategy == StrategyLiteralSet;
}
