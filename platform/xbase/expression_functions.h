#pragma once
// The functions an expression may call: their names, argument counts and evaluation.

#include <string>
#include <vector>

#include "platform/xbase/expression_tree.h"

namespace platform::xbase::expr {

enum class Function {
    Upper,
    Lower,
    Trim,
    RTrim,
    LTrim,
    AllTrim,
    Left,
    Right,
    Substr,
    PadL,
    PadR,
    PadC,
    Str,
    Val,
    Dtos,
    Dtoc,
    Deleted,
    Recno,
    Iif,
    Space
};

struct FunctionInfo {
    const char* name;
    Function id;
    int minArgs, maxArgs;
};

// The function `name` (upper case) stands for, full or abbreviated to four or more
// letters as FoxPro accepts; null when there is none or the abbreviation is ambiguous.
const FunctionInfo* findFunction(const std::string& name);

struct FunctionNode : Node {
    Function id = Function::Upper;
    std::vector<NodePtr> args;
    std::vector<int> constants;  // literal numeric arguments after the first

    static std::string toText(const Value& v);
    std::string pad(const std::string& s, const EvalContext& c) const;

    Value eval(const EvalContext& c) const override;
    // The result of a function of one text argument (case, trims, cuts, padding).
    std::string textOf(Value argument, const EvalContext& c) const;
};
}  // namespace platform::xbase::expr
