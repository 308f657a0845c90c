/*
 * Turns a SOAP reply into a flat list of nodes in document order, linked by index instead of by
 * pointer. parse() fills the list in one pass over the XML and then checks that the root is an
 * envelope with a body. The lookups take and return those indices, with -1 for "not found", and
 * accept -1 as input, so calls can be chained without a check at each step. After a failed parse
 * there are no nodes, so the lookups that search for elements find nothing.
 */
#include "camera/onvif/soapdocument.h"

#include "camera/onvif/onvifnamespaces.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <utility>

namespace {

// Some cameras use the usual prefixes without declaring them; those prefixes have one meaning in
// ONVIF. A declaration in the reply always wins over these.
void declareUsualPrefixes(QXmlStreamReader& reader)
{
    const std::pair<const char*, const QString&> usual[] = {
        {"SOAP-ENV", OnvifNs::Soap12}, {"env", OnvifNs::Soap12}, {"tt", OnvifNs::Schema},    {"tds", OnvifNs::Device},
        {"trt", OnvifNs::Media},       {"tptz", OnvifNs::Ptz},   {"timg", OnvifNs::Imaging}, {"ter", OnvifNs::Error}};
    for (const auto& [prefix, ns] : usual)
        reader.addExtraNamespaceDeclaration(QXmlStreamNamespaceDeclaration(QLatin1String(prefix), ns));
}

} // namespace

SoapDocument SoapDocument::parse(const QByteArray& xml)
{
    SoapDocument doc;
    // Checked before any parsing; a reply of exactly MaxBytes still passes.
    if (xml.size() > MaxBytes) {
        doc.m_error = QStringLiteral("reply too large");
        return doc;
    }
    QXmlStreamReader reader(xml);
    // Has to happen before the first readNext(), because an undeclared prefix on the root element
    // would already be an error.
    declareUsualPrefixes(reader);
    // Indices of the elements not yet closed, innermost last. Indices stay right when m_nodes
    // grows and moves its contents; pointers would not.
    QVector<int> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The number of open elements is the depth of the new one, the root being 0, so depth
            // 63 is accepted and 64 refused.
            if (open.size() >= MaxDepth || doc.m_nodes.size() >= MaxElements) {
                doc.m_error = QStringLiteral("reply too deep or too long");
                break;
            }
            Node node;
            node.ns = reader.namespaceUri().toString();
            node.name = reader.name().toString();
            node.depth = open.size();
            for (const QXmlStreamAttribute& a : reader.attributes())
                node.attributes.append({a.namespaceUri().toString(), a.name().toString(), a.value().toString()});
            const int index = doc.m_nodes.size();
            doc.m_nodes.append(node);
            if (!open.isEmpty())
                doc.m_nodes[open.last()].children.append(index);
            open.append(index);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.isEmpty()) {
                Node& node = doc.m_nodes[open.last()];
                // Trimmed only at the end tag, because the text may arrive in several pieces,
                // split by child elements, and spaces between the pieces belong to it.
                node.text = node.text.trimmed();
                open.removeLast();
            }
        } else if (token == QXmlStreamReader::Characters && !open.isEmpty()) {
            Node& node = doc.m_nodes[open.last()];
            // Entities can expand to more text than the reply itself holds, so each node's text is
            // bounded too. A piece that would pass the limit is dropped and parsing goes on.
            if (node.text.size() + reader.text().size() <= MaxBytes)
                node.text += reader.text();
        }
    }
    // A limit error set in the loop takes precedence; otherwise the reader reports malformed or
    // truncated XML here.
    if (doc.m_error.isEmpty() && reader.hasError())
        doc.m_error = reader.errorString();
    if (!doc.m_error.isEmpty()) {
        doc.m_nodes.clear();
        return doc;
    }
    if (doc.m_nodes.isEmpty() || doc.m_nodes.first().name != QLatin1String("Envelope")
        || !OnvifNs::isSoapEnvelope(doc.m_nodes.first().ns)) {
        doc.m_error = QStringLiteral("not a SOAP envelope");
        doc.m_nodes.clear();
        return doc;
    }
    // Only a direct child in the envelope's own namespace counts, so a body of another SOAP
    // version is not accepted. Should there be several, the last one is kept.
    for (int c : doc.m_nodes.first().children) {
        if (doc.m_nodes[c].name == QLatin1String("Body") && doc.m_nodes[c].ns == doc.m_nodes.first().ns)
            doc.m_body = c;
    }
    if (doc.m_body < 0) {
        doc.m_error = QStringLiteral("SOAP envelope without a body");
        doc.m_nodes.clear();
    }
    return doc;
}

int SoapDocument::child(int node, const QString& ns, const QString& name) const
{
    if (node < 0 || node >= m_nodes.size())
        return -1;
    for (int c : m_nodes[node].children) {
        if (m_nodes[c].name == name && m_nodes[c].ns == ns)
            return c;
    }
    return -1;
}

QVector<int> SoapDocument::children(int node, const QString& ns, const QString& name) const
{
    QVector<int> found;
    if (node < 0 || node >= m_nodes.size())
        return found;
    for (int c : m_nodes[node].children) {
        if (m_nodes[c].name == name && m_nodes[c].ns == ns)
            found.append(c);
    }
    return found;
}

int SoapDocument::find(int node, const QString& ns, const QString& name) const
{
    if (node < 0 || node >= m_nodes.size())
        return -1;
    // Elements are stored in document order, so a subtree is the run of deeper nodes after its root.
    const int depth = m_nodes[node].depth;
    // For a node of depth 1 followed by depths 2, 3, 2, 1, the first three are searched and the
    // final 1 ends the run.
    for (int i = node + 1; i < m_nodes.size() && m_nodes[i].depth > depth; ++i) {
        if (m_nodes[i].name == name && m_nodes[i].ns == ns)
            return i;
    }
    return -1;
}

// Takes the first match at each step and does not go back to try a sibling. An empty list returns
// the node itself.
int SoapDocument::path(int node, const QString& ns, const QStringList& names) const
{
    for (const QString& name : names) {
        node = child(node, ns, name);
        if (node < 0)
            return -1;
    }
    return node;
}

// A missing node and an element without text both give an empty string; use child() to tell them
// apart.
QString SoapDocument::text(int node) const
{
    return node >= 0 && node < m_nodes.size() ? m_nodes[node].text : QString();
}

QString SoapDocument::attribute(int node, const QString& name) const
{
    if (node < 0 || node >= m_nodes.size())
        return {};
    for (const Attribute& a : m_nodes[node].attributes) {
        if (a.name == name && a.ns.isEmpty())
            return a.value;
    }
    return {};
}
