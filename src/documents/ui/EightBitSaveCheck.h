#pragma once
// Asked before a document whose file is 8-bit text is written: which typed
// characters that file cannot hold, and what becomes of them - numeric
// character references (HTML and XML pages), the whole file as UTF-8, or
// back to the text to change them. No character is replaced unasked.

class DocumentTab;

class EightBitSaveCheck
{
public:
    // True when the save may go on: nothing to settle, or settled as the
    // user chose. False leaves the text as it was, the first such
    // character selected.
    static bool settle(DocumentTab* tab);
};
