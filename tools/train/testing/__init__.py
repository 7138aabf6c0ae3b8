"""Test support of the training tools."""
