// Decodes the element widths of one scan line into the digits of an EAN-13, UPC-A, EAN-8 or UPC-E symbol. The base
// class holds the search along a line, forward and then mirrored; a symbology supplies the decoding at one start
// position. Everything it reads and writes is in the caller's `DecodeData`; a failure is a false result.
#pragma once

#include "plugins/barcode_plugin/decode/decodedata.hpp"

namespace barcode {

class BarcodeDecode {
public:
    virtual ~BarcodeDecode() = default;

    /// Tries every start position from 0 that lies on a space, forward and then on the mirrored list, without the
    /// width-uniformity test.
    virtual bool DecodeLine(DecodeData& data);
    /// The same from start position 4 on, with `mode` 1 adding the width-uniformity test.
    virtual bool DecodeLineAll(DecodeData& data, int mode);
    /// Decodes one symbol whose first data character begins at element `start`.
    virtual bool DecodeAlgo(int start, DecodeData& data, int mode);
    /// The check-digit test of the digit entries.
    virtual bool calcPZ(DecodeData& data);

    /// Reverses the widths in place up to the end marker.
    static void swapValues(DecodeData& data);
    /// Number set B (`Zs_a`) and number sets A and C (`Zs_bc`) lookups from two whole module counts; 99 when unlisted.
    static int Zs_a(float e1, float e2);
    static int Zs_bc(float e1, float e2);
    /// Writes one of the built-in test lines: 0 or 1 EAN-13, 2 EAN-8, 3 UPC-E; any other selector writes nothing.
    static void fillTestArrayEAN13(DecodeData& data, int selector);

private:
    bool searchPass(DecodeData& data, int first, int mode, int spaces);
    /// Mirrors the list and returns the parity of its spaces' indices.
    static int mirror(DecodeData& data);
};

} // namespace barcode
