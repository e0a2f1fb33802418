#pragma once

#include <QStringView>

// Checks that tell real card numbers, IBANs, addresses and keys from text that only looks like them.
namespace SensitiveChecks {

// The Luhn checksum of a run of ASCII digits.
bool passesLuhn(QStringView digits);
// An IBAN written without spaces: the length of its country where known (15–34 otherwise) and the
// ISO 13616 mod-97 checksum. Letters may be of either case.
bool isValidIban(QStringView iban);
// One part of a dotted IPv4 address: 0–255 without leading zeros, which would read as octal.
bool isOctet(QStringView part);
// A full or "::"-compressed IPv6 address, possibly ending in a dotted IPv4 address, with at least two
// colons and a digit; zones ("%eth0") are not part of it.
bool isIpv6(QStringView text);
// A long word that is hard to guess, as generated keys and passwords are.
bool looksRandom(QStringView word);

} // namespace SensitiveChecks
