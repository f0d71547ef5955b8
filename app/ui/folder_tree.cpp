#include "ui/folder_tree.h"

#include <QHash>
#include <map>
#include <memory>
#include <vector>

namespace {

struct TreeNode {
    std::optional<MailFolder> folder;
    QString name; // the last part of the path
    QString path;
    std::vector<std::unique_ptr<TreeNode>> children; // in the order first met
    QHash<QString, TreeNode *> childByName;

    TreeNode *child(const QString &childName, const QString &childPath)
    {
        if (TreeNode *found = childByName.value(childName))
            return found;
        auto node = std::make_unique<TreeNode>();
        node->name = childName;
        node->path = childPath;
        TreeNode *raw = node.get();
        children.push_back(std::move(node));
        childByName.insert(childName, raw);
        return raw;
    }
};

void flattenTree(const TreeNode &node, int level, QList<FolderTreeEntry> &out)
{
    for (const auto &child : node.children) {
        out.append({child->folder, child->folder ? child->folder->label() : child->name, child->path, level});
        flattenTree(*child, level + 1, out);
    }
}

} // namespace

QList<FolderTreeEntry> folderTree(const QList<MailFolder> &folders)
{
    TreeNode root;
    // A folder without a depth stands at the top under a key of its own (apart from a parent
    // of the same name); byPath finds the node of every path met, folder or not.
    std::map<QString, TreeNode *> byPath;
    for (const MailFolder &folder : folders) {
        const int depth = folder.depth();
        if (depth == 0) {
            // A parent met first in its children's paths is this folder, where it stands.
            if (const auto known = byPath.find(folder.path); known != byPath.end() && !known->second->folder) {
                known->second->folder = folder;
                continue;
            }
            TreeNode *node = root.child(QStringLiteral("\x01%1").arg(folder.id), folder.path);
            node->folder = folder;
            if (!byPath.count(folder.path))
                byPath[folder.path] = node;
            continue;
        }
        const QChar delimiter = folder.path.at(folder.path.size() - folder.name.size() - 1);
        const QStringList parts = folder.path.split(delimiter);
        TreeNode *at = &root;
        QString prefix;
        for (int i = 0; i < parts.size(); ++i) {
            prefix = i == 0 ? parts[0] : prefix + delimiter + parts[i];
            const bool last = i == parts.size() - 1;
            if (const auto known = byPath.find(prefix); known != byPath.end() && !last) {
                at = known->second;
                continue;
            }
            at = at->child(parts[i], prefix);
            if (!byPath.count(prefix))
                byPath[prefix] = at;
        }
        if (!at->folder)
            at->folder = folder;
        else // two folders of one path: the second stands beside the first
            root.child(QStringLiteral("\x01%1").arg(folder.id), folder.path)->folder = folder;
    }
    QList<FolderTreeEntry> out;
    flattenTree(root, 0, out);
    return out;
}
