// One lot to buy in one combination, as the front end shows it.
using System;

namespace QuorvantineBridge
{
    /// <summary>
    /// One lot to buy in one combination: the store, the item, its condition
    /// and colour, the quantity and the unit price.
    /// </summary>
    /// <remarks>
    /// The values are copied out of the engine's result when the object is
    /// made; it stays valid after its cost finder is disposed.
    /// </remarks>
    public class CombinationLotDataViewModel
    {
        private readonly UInt32 combinationId;
        private readonly UInt32 storeId;
        private readonly String storeName;
        private readonly String storeUrl;
        private readonly String storeCountry;
        private readonly UInt32 quantity;
        private readonly String price;
        private readonly String condition;
        private readonly String partNumber;
        private readonly String color;
        private readonly String part;

        // Reads the lot's store, quantity, price and item in the order of the
        // properties below. Every native error passes: a store missing from
        // the store registry fails at its country with "Unknown country!", a
        // registered country id that the country table lacks with "Unknown
        // country ID".
        // REQUIRES: `nativeCombinationLotData` is a lot of a live result.
        internal CombinationLotDataViewModel(UInt32 combinationId, IntPtr nativeCombinationLotData)
        {
            IntPtr lot = nativeCombinationLotData;
            this.combinationId = combinationId;
            storeId = NativeMethods.qv_lot_store_id(lot);
            storeName = Utf8Text(lot, NativeMethods.LotStoreName);
            storeUrl = AnsiText(lot, NativeMethods.LotStoreUrl);
            storeCountry = Utf8Text(lot, NativeMethods.LotStoreCountry);
            quantity = NativeMethods.qv_lot_quantity(lot);
            price = Utf8Text(lot, NativeMethods.LotPrice);
            condition = AnsiText(lot, NativeMethods.LotCondition);
            partNumber = AnsiText(lot, NativeMethods.LotPartNumber);
            color = AnsiText(lot, NativeMethods.LotColor);
            part = AnsiText(lot, NativeMethods.LotPart);
        }

        /// <summary>
        /// The id of the combination the lot belongs to: 1 for the cheapest, as
        /// <see cref="CombinationResultsViewModel.CombinationCosts"/> numbers them.
        /// </summary>
        public UInt32 CombinationId
        {
            get { return combinationId; }
        }

        /// <summary>The marketplace's id of the store that sells the lot.</summary>
        public UInt32 StoreId
        {
            get { return storeId; }
        }

        /// <summary>The store's name, or "[Error retrieving store name]" when it is not known.</summary>
        public String StoreName
        {
            get { return storeName; }
        }

        /// <summary>The address of the store's page on the marketplace.</summary>
        public String StoreUrl
        {
            get { return storeUrl; }
        }

        /// <summary>The name of the country the store is in.</summary>
        public String StoreCountry
        {
            get { return storeCountry; }
        }

        /// <summary>The number of units to buy from this store.</summary>
        public UInt32 Quantity
        {
            get { return quantity; }
        }

        /// <summary>The store's unit price of the lot's units, formatted in the currency the finder was created with (2 to 4 decimals).</summary>
        public String Price
        {
            get { return price; }
        }

        /// <summary>The condition of the lot's units: "New" or "Used" (a line wanted Used may buy New units).</summary>
        public String Condition
        {
            get { return condition; }
        }

        /// <summary>The item's number in the marketplace's catalogue.</summary>
        public String PartNumber
        {
            get { return partNumber; }
        }

        /// <summary>
        /// The colour's name: "N/A" for an item without colour (colour 0),
        /// "[Error retrieving color name]" for a colour that is not known.
        /// </summary>
        public String Color
        {
            get { return color; }
        }

        /// <summary>The item's name, as the wanted list gives it.</summary>
        public String Part
        {
            get { return part; }
        }

        private static string Utf8Text(IntPtr lot, int field)
        {
            IntPtr text;
            UIntPtr size;
            NativeMethods.Check(NativeMethods.qv_lot_text(lot, field, out text, out size));
            return TextConversion.UTF8ToString(text, size);
        }

        private static string AnsiText(IntPtr lot, int field)
        {
            IntPtr text;
            UIntPtr size;
            NativeMethods.Check(NativeMethods.qv_lot_text(lot, field, out text, out size));
            return TextConversion.AnsiToString(text, size);
        }
    }
}
