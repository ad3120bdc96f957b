// The data objects of an X file as a tree: each object's template name, its own name, the numbers
// and strings of its members in file order, and its children (nested objects and references to
// named objects, in the order they appear). Template declarations are skipped: the reader knows
// the layout of the standard templates it uses, and members of any other template are kept as plain
// numbers and strings for whoever wants them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine3d/models/x_tokenizer.h"

namespace engine3d::models {

struct XObject {
    std::string type; // the template name; empty for a reference
    std::string name; // the object's name, or the name a reference points to
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<XObject> children;

    bool isReference() const { return type.empty(); }
};

struct XDocument {
    XHeader header;
    std::vector<XObject> objects; // top-level data objects in file order
};

// Reads a whole X file held in memory; false with a reason (and where it stopped) when the file is
// not an X file or its structure is broken.
bool parseXDocument(std::string_view bytes, XDocument &document, std::string &error);

} // namespace engine3d::models
