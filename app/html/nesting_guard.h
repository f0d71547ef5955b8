#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Internal to the HTML layer: bounds what the HTML5 tree builder will build from hostile markup.
//
// The tree builder's cost grows with the depth of its stack of open elements (scope checks walk
// it for most tags) and, through the reconstruction of formatting elements, the number of nodes
// can grow with the square of the input ("<p><b id=1></p><p><b id=2></p>..."); every copy of a
// formatting element also copies its attributes, however long. When the copies go over their
// limits, the input is read again with every formatting element neutralised. So before
// parsing, a light tokenizer runs over the UTF-8 input and follows a conservative model of the
// tree builder: its stack of open elements, its list of active formatting elements and its
// implied end tags. The model errs towards more depth, never less. A start tag that would take
// the modelled depth past the limit, or add one formatting element too many, is neutralised in
// place: "<div ...>" becomes the bogus comment "<?iv ...>" (same length, so every source offset
// stays valid). The text inside neutralised markup is kept. Attributes past the per-tag limit are
// overwritten with blanks (the builder checks duplicates with a quadratic scan). Once the markup
// read so far would make more nodes than the node limit, the input is cut before the next tag or
// text, so the size of the tree stays bounded whatever the size of the input. Start tags that
// would put an SVG or MathML element named like an HTML table, select or document element on the
// stack ("<svg><tr>") are neutralised the same way: the tree builder mistakes such an element for
// the HTML one when it resets its insertion mode, and aborts on its own assertions later.
namespace html::detail {

struct NestingLimits {
    int maxDepth = 512;
    int maxFormatting = 24;       // active formatting elements after the last marker
    int maxAttributes = 200;      // per tag
    long long maxReconstructed = 200000; // formatting elements re-opened in the whole document
    long long maxClonedBytes = 1 << 20;  // attribute source copied into those copies
    long long maxNodes = 500000;         // elements, texts and comments of the whole document
    // The input is parsed as a fragment: the tree builder then takes every start tag inside SVG
    // or MathML content as a foreign element, "<table>" and "<p>" too.
    bool fragment = false;
};

struct NestingReport {
    // Byte offsets of the '<' of every neutralised start tag (ascending): the comments the parser
    // makes of them are dropped from the tree.
    std::vector<std::uint32_t> neutralised;
    bool changed = false;
    // Where the input must be cut (its size when it need not be).
    std::size_t cutAt = 0;
};

NestingReport boundNesting(char *data, std::size_t size, const NestingLimits &limits = {});

} // namespace html::detail
