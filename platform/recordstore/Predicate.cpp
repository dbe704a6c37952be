/*
 * Turns a predicate format string and its arguments into a tree of nodes. The text is first cut
 * into tokens, then read by recursive descent: OR calls AND, AND calls NOT, and NOT reads a
 * bracketed expression or a comparison. That nesting is what gives the operators their precedence.
 * Arguments are taken from the list as placeholders are met, left to right. A failing method
 * records a message and returns null or false up the chain, and the predicate then carries that
 * message instead of a tree.
 */
#include "platform/recordstore/Predicate.h"

#include "platform/recordstore/PredicateTree.h"

#include <QStringList>

using namespace PredicateTree;

namespace {

// `position` is the token's offset in the format string, used in error messages. The End token
// carries the length of the string, so "name =" fails with "expected a value at 6".
struct Token {
    enum Type { Word, String, Number, Symbol, Placeholder, End } type = End;
    QString text;
    int position = 0;
};

class Parser {
public:
    Parser(const QString &format, const QVariantList &arguments)
        : m_format(format), m_arguments(arguments)
    {}

    // Meant to be called once per parser, as tokens, position and arguments used are not reset.
    // Gives either a tree or null with `error` set.
    std::unique_ptr<Node> parse(QString *error)
    {
        if (!tokenize()) {
            *error = m_error;
            return nullptr;
        }
        std::unique_ptr<Node> root = parseOr();
        // parseOr() stops at the first token it cannot use, so "a = 1 b = 2" yields a tree for "a
        // = 1" and is rejected here for the "b".
        if (root && peek().type != Token::End)
            setError(QStringLiteral("unexpected \"%1\"").arg(peek().text));
        // Too few arguments are caught in parseValue(); this catches too many.
        if (root && m_nextArgument != m_arguments.size())
            setError(QStringLiteral("%1 arguments given, %2 used")
                         .arg(m_arguments.size())
                         .arg(m_nextArgument));
        if (!m_error.isEmpty()) {
            *error = m_error;
            return nullptr;
        }
        return root;
    }

private:
    bool tokenize()
    {
        int i = 0;
        const int n = int(m_format.size());
        while (i < n) {
            const QChar c = m_format[i];
            if (c.isSpace()) {
                ++i;
            } else if (c.isLetter() || c == '_') {
                const int start = i;
                while (i < n && (m_format[i].isLetterOrNumber() || m_format[i] == '_'))
                    ++i;
                // Keywords, keys and nil are all words here; the parser tells them apart by where
                // they stand. A dot is no part of a word, so a key path such as "a.b" is refused.
                m_tokens.push_back({Token::Word, m_format.mid(start, i - start), start});
            } else if (c.isDigit() || (c == '-' && i + 1 < n && m_format[i + 1].isDigit())) {
                // The first character is stepped over unread, as it may be the minus sign.
                const int start = i++;
                while (i < n && (m_format[i].isDigit() || m_format[i] == '.'))
                    ++i;
                m_tokens.push_back({Token::Number, m_format.mid(start, i - start), start});
            } else if (c == '"' || c == '\'') {
                const int start = i++;
                QString text;
                while (i < n && m_format[i] != c) {
                    // A backslash makes the next character literal, which lets a string contain
                    // its own quote: 'it\'s' gives it's. There are no other escapes, so \n gives a
                    // plain n.
                    if (m_format[i] == '\\' && i + 1 < n)
                        ++i;
                    text.append(m_format[i++]);
                }
                if (i >= n)
                    return setError(QStringLiteral("unterminated string at %1").arg(start));
                ++i;
                m_tokens.push_back({Token::String, text, start});
            } else if (c == '%') {
                if (i + 1 < n && (m_format[i + 1] == '@' || m_format[i + 1] == 'd')) {
                    m_tokens.push_back({Token::Placeholder, m_format.mid(i, 2), i});
                    i += 2;
                } else {
                    return setError(QStringLiteral("unsupported format at %1").arg(i));
                }
            } else {
                // The first match wins, so longer symbols must come before their own beginnings.
                // With "=" ahead of "==", the text "a == 1" would give two "=" tokens and fail at
                // the second, where a value is expected.
                static const QStringList kSymbols = {"==", "!=", "<>", "&&", "||", "=",
                                                     "!",  "(",  ")",  "[",  "]"};
                bool matched = false;
                for (const QString &symbol : kSymbols) {
                    if (QStringView(m_format).mid(i).startsWith(symbol)) {
                        m_tokens.push_back({Token::Symbol, symbol, i});
                        i += int(symbol.size());
                        matched = true;
                        break;
                    }
                }
                if (!matched)
                    return setError(QStringLiteral("unexpected \"%1\" at %2").arg(c).arg(i));
            }
        }
        // The parser looks at the current token without a bounds check, so the list must end with
        // a token that is not consumed.
        m_tokens.push_back({Token::End, QString(), n});
        return true;
    }

    const Token &peek() const { return m_tokens[m_position]; }
    // Stays on the End token once it is reached, which keeps peek() within the list however often
    // this is called.
    Token next() { return m_tokens[m_position < m_tokens.size() - 1 ? m_position++ : m_position]; }

    // Keywords match in either case. A quoted "or" is a String token and so is not taken for the
    // operator.
    bool isWord(const char *word) const
    {
        return peek().type == Token::Word &&
               peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char *symbol) const
    {
        return peek().type == Token::Symbol && peek().text == QLatin1String(symbol);
    }

    // Keeps the first message, the one closest to the cause, and ignores those that follow from
    // it. Returns false so that a bool method can report and fail in one statement.
    bool setError(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // Reads a chain of one operator into a single flat node: "a = 1 OR b = 2 OR c = 3" becomes one
    // Or with three children. `first` is already parsed when this is called; without an operator
    // after it, it is returned as it is, with no node around it. A null `first` passes through as
    // the failure it stands for.
    std::unique_ptr<Node> combine(Kind kind, std::unique_ptr<Node> first,
                                  bool (Parser::*isOperator)() const,
                                  std::unique_ptr<Node> (Parser::*operand)())
    {
        if (!first || !(this->*isOperator)())
            return first;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->children.push_back(std::move(first));
        while ((this->*isOperator)()) {
            next();
            std::unique_ptr<Node> child = (this->*operand)();
            if (!child)
                return nullptr;
            node->children.push_back(std::move(child));
        }
        return node;
    }

    bool atOr() const { return isWord("OR") || isSymbol("||"); }
    bool atAnd() const { return isWord("AND") || isSymbol("&&"); }

    std::unique_ptr<Node> parseOr()
    {
        // Each operand is a whole AND chain, so "a = 1 OR b = 2 AND c = 3" becomes an Or of a and
        // the And of b and c.
        return combine(Kind::Or, parseAnd(), &Parser::atOr, &Parser::parseAnd);
    }
    std::unique_ptr<Node> parseAnd()
    {
        return combine(Kind::And, parseNot(), &Parser::atAnd, &Parser::parseNot);
    }

    std::unique_ptr<Node> parseNot()
    {
        if (isWord("NOT") || isSymbol("!")) {
            next();
            // Recurses into itself and not into parseAnd(), so NOT covers just the next operand:
            // "NOT a = 1 AND b = 2" negates the first comparison. It also allows NOT to be
            // repeated.
            std::unique_ptr<Node> child = parseNot();
            if (!child)
                return nullptr;
            auto node = std::make_unique<Node>();
            node->kind = Kind::Not;
            node->children.push_back(std::move(child));
            return node;
        }
        if (isSymbol("(")) {
            next();
            // Brackets start again at the lowest precedence and leave no node of their own; they
            // show only in the shape of the tree.
            std::unique_ptr<Node> inner = parseOr();
            if (!inner)
                return nullptr;
            if (!isSymbol(")")) {
                setError(QStringLiteral("missing \")\" at %1").arg(peek().position));
                return nullptr;
            }
            next();
            return inner;
        }
        return parseComparison();
    }

    std::unique_ptr<Node> parseComparison()
    {
        // Operator words cannot be keys, in whatever case they are written. A placeholder cannot
        // be one either: keys have to be spelled out in the format.
        if (peek().type != Token::Word || isWord("AND") || isWord("OR") || isWord("NOT") ||
            isWord("IN") || isWord("CONTAINS")) {
            setError(QStringLiteral("expected a key at %1").arg(peek().position));
            return nullptr;
        }
        auto node = std::make_unique<Node>();
        node->key = next().text;
        if (isSymbol("=") || isSymbol("==")) {
            node->op = Operator::Equal;
        } else if (isSymbol("!=") || isSymbol("<>")) {
            node->op = Operator::NotEqual;
        } else if (isWord("IN")) {
            node->op = Operator::In;
        } else if (isWord("CONTAINS")) {
            node->op = Operator::Contains;
        } else {
            setError(QStringLiteral("expected an operator at %1").arg(peek().position));
            return nullptr;
        }
        // Steps over the operator for all the branches above, which only looked at it.
        next();
        // The option is accepted after CONTAINS alone. Elsewhere the "[" is left for parseValue(),
        // which refuses it.
        if (node->op == Operator::Contains && isSymbol("[")) {
            next();
            if (peek().type != Token::Word || peek().text != QLatin1String("c")) {
                setError(
                    QStringLiteral("unsupported comparison option at %1").arg(peek().position));
                return nullptr;
            }
            next();
            if (!isSymbol("]")) {
                setError(QStringLiteral("missing \"]\" at %1").arg(peek().position));
                return nullptr;
            }
            next();
            node->caseInsensitive = true;
        }
        if (!parseValue(&node->value))
            return nullptr;
        // The literals parseValue() reads are strings, numbers and nil, so a list comes in through
        // %@. It is then stored as a QVariantList, whatever list type the argument had, such as
        // QStringList.
        if (node->op == Operator::In && !node->value.canConvert<QVariantList>()) {
            setError(QStringLiteral("IN needs a list"));
            return nullptr;
        }
        if (node->op == Operator::In)
            node->value = node->value.toList();
        return node;
    }

    bool parseValue(QVariant *value)
    {
        const Token token = next();
        switch (token.type) {
        case Token::Placeholder:
            if (m_nextArgument >= m_arguments.size())
                return setError(QStringLiteral("missing argument for %1 at %2")
                                    .arg(token.text)
                                    .arg(token.position));
            *value = m_arguments[m_nextArgument++];
            // %@ takes the argument as it is, while %d converts it to an integer, so the text "7"
            // is stored as the number 7.
            if (token.text == QLatin1String("%d")) {
                bool ok = false;
                const qlonglong number = value->toLongLong(&ok);
                if (!ok)
                    return setError(QStringLiteral("%d argument is not a number"));
                *value = number;
            }
            return true;
        case Token::String:
            *value = token.text;
            return true;
        case Token::Number:
            // The dot decides the type: 3 is stored as an integer, 3.0 as a double.
            if (token.text.contains('.'))
                *value = token.text.toDouble();
            else
                *value = token.text.toLongLong();
            return true;
        case Token::Word:
            // Stored as an invalid QVariant. Any other bare word is an error, so a text value
            // needs quotes or a placeholder.
            if (token.text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0 ||
                token.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
                *value = QVariant();
                return true;
            }
            break;
        default:
            break;
        }
        return setError(QStringLiteral("expected a value at %1").arg(token.position));
    }

    QString m_format;
    QVariantList m_arguments;
    std::vector<Token> m_tokens;
    size_t m_position = 0;
    // Index of the next argument to hand out, and so also the number used so far, which parse()
    // compares with the number given.
    qsizetype m_nextArgument = 0;
    QString m_error;
};

} // namespace

// Does not report failure through the return type: a format that cannot be parsed still gives a
// predicate, with the format kept, the error set and no tree.
Predicate Predicate::withFormat(const QString &format, const QVariantList &arguments)
{
    Predicate predicate;
    predicate.m_format = format;
    Parser parser(format, arguments);
    QString error;
    std::unique_ptr<Node> root = parser.parse(&error);
    if (root)
        predicate.m_root = std::move(root);
    else
        predicate.m_error = error.isEmpty() ? QStringLiteral("empty predicate") : error;
    return predicate;
}
