#pragma once
/// XML text for the JUnit document: attribute values, character data and CDATA
/// sections, for any bytes.

#include <string>
#include <string_view>

namespace zelk::detail {

/// Text (any bytes) as the value of an XML attribute, quotes not included.
std::string xml_attribute_text(std::string_view bytes);

/// Text (any bytes) made safe for a CDATA section: lossily decoded, and the
/// characters XML 1.0 cannot carry replaced by visible stand-ins.
std::string xml_character_text(std::string_view bytes);

/// Escapes CDATA terminators, processing-instruction openers and line feeds and
/// wraps the text in CDATA sections, so that it stays on one line.
std::string cdata_wrap(std::string_view text);

} // namespace zelk::detail
