"""The clause file of the trainers' tests: a benchmark clause table written
into a test's temporary folder."""

import os


def write_clause_file(folder, text):
    """Writes text as the clause file c.tsv of folder; answers its path."""
    path = os.path.join(folder, "c.tsv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path
