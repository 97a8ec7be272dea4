"""Process-unit blocks for the dynamic simulation of a wastewater-treatment plant.

Each block type is an extension module of its own (``tankworks.bioreactor``,
``tankworks.digester`` and so on); import the ones a plant needs.
"""
