#pragma once

// A terminal sends some keys as several bytes: an arrow as ESC [ A, Delete as ESC [ 3 ~, F1 as
// ESC O P (or ESC [ [ A on the Linux console), a key with Alt as ESC and the key, a letter
// such as é as the two bytes of its UTF-8. Reading them byte by byte, the reader can tell
// whether the bytes so far end inside such a key, and so whether the rest of it is still to
// come.
enum class KeyBytes {
    whole,        // the bytes so far end with a whole key
    afterEscape,  // ESC: the Escape key alone, or the start of a sequence
    afterControl, // ESC [
    inControl,    // ESC [ and parameters: until a final byte
    afterBracket, // ESC [ [: one more byte (the Linux console's F1 to F5)
    afterShift3,  // ESC O: one more byte
    lastOfUtf8,   // a character of UTF-8 lacking its last byte
    twoOfUtf8,    // ... lacking two more
    threeOfUtf8,  // ... lacking three more
};

constexpr char escape = '\x1b';

// The key that the byte begins, as the first byte of one.
constexpr KeyBytes keyStartedBy(unsigned char byte) {
    if (byte == escape) {
        return KeyBytes::afterEscape;
    }
    // The lead bytes of UTF-8's characters of two, three and four bytes.
    if (byte >= 0xc2 && byte <= 0xdf) {
        return KeyBytes::lastOfUtf8;
    }
    if (byte >= 0xe0 && byte <= 0xef) {
        return KeyBytes::twoOfUtf8;
    }
    if (byte >= 0xf0 && byte <= 0xf4) {
        return KeyBytes::threeOfUtf8;
    }
    return KeyBytes::whole;
}

constexpr KeyBytes keyBytesAfter(KeyBytes state, char read) {
    const auto byte = static_cast<unsigned char>(read);
    const bool continuesUtf8 = byte >= 0x80 && byte <= 0xbf;
    switch (state) {
    case KeyBytes::whole:
        return keyStartedBy(byte);
    case KeyBytes::afterEscape:
        switch (byte) {
        case '[':
            return KeyBytes::afterControl;
        case 'O':
            return KeyBytes::afterShift3;
        case escape: // Alt with a key that is a sequence itself
            return KeyBytes::afterEscape;
        default: // Alt with a key, which may be a character of several bytes
            return keyStartedBy(byte);
        }
    case KeyBytes::afterControl:
        if (byte == '[') {
            return KeyBytes::afterBracket;
        }
        [[fallthrough]];
    case KeyBytes::inControl:
        // Parameters and intermediates (0x20 to 0x3f) go on; any other byte ends the sequence.
        return byte >= 0x20 && byte <= 0x3f ? KeyBytes::inControl : KeyBytes::whole;
    case KeyBytes::afterBracket:
    case KeyBytes::afterShift3:
        return KeyBytes::whole;
    case KeyBytes::lastOfUtf8:
        return continuesUtf8 ? KeyBytes::whole : keyStartedBy(byte);
    case KeyBytes::twoOfUtf8:
        return continuesUtf8 ? KeyBytes::lastOfUtf8 : keyStartedBy(byte);
    case KeyBytes::threeOfUtf8:
        return continuesUtf8 ? KeyBytes::twoOfUtf8 : keyStartedBy(byte);
    }
    return KeyBytes::whole;
}
