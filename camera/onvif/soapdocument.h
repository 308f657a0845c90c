#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// A SOAP reply read into a small tree, names by namespace URI and local name (a camera may use any
// prefix it likes). Bounded: a reply larger, deeper or with more elements than the limits below is
// refused, so a hostile answer costs little.
class SoapDocument
{
public:
    static constexpr int MaxBytes = 1024 * 1024;
    static constexpr int MaxDepth = 64;
    static constexpr int MaxElements = 20000;

    struct Attribute
    {
        QString ns;
        QString name;
        QString value;
    };
    struct Node
    {
        QString ns;
        QString name;
        QVector<Attribute> attributes;
        // The element's own character data, trimmed.
        QString text;
        QVector<int> children;
        int depth = 0;
    };

    // The tree of the text; error() says why when it is not a SOAP envelope.
    static SoapDocument parse(const QByteArray& xml);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The Body element, or -1.
    int body() const { return m_body; }

    // The first child / all children of the node with that namespace and local name (-1 / empty).
    int child(int node, const QString& ns, const QString& name) const;
    QVector<int> children(int node, const QString& ns, const QString& name) const;
    // The first element below the node, at any depth, with that namespace and local name.
    int find(int node, const QString& ns, const QString& name) const;
    // Follows a path of children in one namespace; -1 when a step is missing.
    int path(int node, const QString& ns, const QStringList& names) const;
    QString text(int node) const;
    // The attribute by local name, without namespace (as ONVIF writes token, x, y).
    QString attribute(int node, const QString& name) const;
    const Node& node(int index) const { return m_nodes.at(index); }

private:
    QVector<Node> m_nodes;
    QString m_error;
    int m_body = -1;
};
